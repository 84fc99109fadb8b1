/*
 * socket_test.cpp --
 *
 *	TCP sockets from C: a server with a C accept procedure and a client
 *	over the loopback, and the script servers whose interpreter is
 *	deleted (with the server closed along with it, or kept open by
 *	another interpreter: new connections are then closed at once).
 */

#include "jixtest.h"

#include <string>

namespace {

struct Accepted {
    Jix_Channel chan = nullptr;
    std::string address;
};

void RecordAccept(ClientData clientData, Jix_Channel chan, char *address, int) {
    Accepted *acceptedPtr = static_cast<Accepted *>(clientData);
    acceptedPtr->chan = chan;
    acceptedPtr->address = address;
}

int PortOf(Jix_Interp *interp, Jix_Channel chan) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    EXPECT_EQ(JIX_OK, Jix_GetChannelOption(interp, chan, "-sockname", &ds));
    int argc = 0;
    char **argv = nullptr;
    int port = -1;
    if (Jix_SplitList(interp, Jix_DStringValue(&ds), &argc, &argv) == JIX_OK) {
        if (argc == 3) {
            port = atoi(argv[2]);
        }
        Jix_Free(reinterpret_cast<char *>(argv));
    }
    Jix_DStringFree(&ds);
    return port;
}

using SocketTest = ScriptTest;

TEST_F(SocketTest, CServerAndClient) {
    Accepted accepted;
    Jix_Channel server =
        Jix_OpenTcpServer(interp, 0, "127.0.0.1", RecordAccept, &accepted);
    ASSERT_NE(nullptr, server) << Result();
    int port = PortOf(interp, server);
    ASSERT_GT(port, 0);
    Jix_Channel client = Jix_OpenTcpClient(interp, port, "127.0.0.1", nullptr, 0, 0);
    ASSERT_NE(nullptr, client) << Result();
    while (accepted.chan == nullptr) {
        Jix_DoOneEvent(0);
    }
    EXPECT_EQ("127.0.0.1", accepted.address);
    EXPECT_EQ(4, Jix_Write(client, "ping", 4));
    EXPECT_EQ(JIX_OK, Jix_Flush(client));
    char buf[8] = {};
    EXPECT_EQ(4, Jix_Read(accepted.chan, buf, 4));
    EXPECT_EQ("ping", std::string(buf));
    EXPECT_EQ(JIX_OK, Jix_Close(nullptr, accepted.chan));
    EXPECT_EQ(0, Jix_Read(client, buf, 4));
    EXPECT_TRUE(Jix_Eof(client));
    EXPECT_EQ(JIX_OK, Jix_Close(nullptr, client));
    EXPECT_EQ(JIX_OK, Jix_Close(nullptr, server));
}

TEST_F(SocketTest, ServerClosesWithItsInterpreter) {
    Jix_Interp *other = Jix_CreateInterp();
    ASSERT_EQ(JIX_OK, Jix_Eval(other, "set s [socket -server {error no} -myaddr "
                                      "127.0.0.1 0]; lindex [fconfigure $s "
                                      "-sockname] 2"));
    std::string port = Jix_GetStringResult(other);
    Jix_DeleteInterp(other);
    Jix_SetVar(interp, "port", port.c_str(), 0);
    EXPECT_EQ("1 {couldn't open socket: connection refused}",
              Ok("list [catch {socket 127.0.0.1 $port} m] $m"));
}

TEST_F(SocketTest, ServerOutlivesItsInterpreter) {
    Jix_Interp *other = Jix_CreateInterp();
    ASSERT_EQ(JIX_OK, Jix_Eval(other, "socket -server {set never} -myaddr "
                                      "127.0.0.1 0"));
    Jix_Channel server = Jix_GetChannel(other, Jix_GetStringResult(other), nullptr);
    ASSERT_NE(nullptr, server);
    Jix_RegisterChannel(interp, server);
    Jix_SetVar(interp, "server", Jix_GetChannelName(server), 0);
    Jix_DeleteInterp(other);
    /* A connection comes in: nobody runs a script, the channel closes. */
    EXPECT_EQ("{} 1", Ok("set c [socket 127.0.0.1 [lindex [fconfigure $server "
                         "-sockname] 2]]\n"
                         "fconfigure $c -blocking 0\n"
                         "fileevent $c readable {set done 1}\n"
                         "vwait done\n"
                         "set r [list [read $c] [eof $c]]\n"
                         "close $c\nclose $server\nset r"));
}

} // namespace
