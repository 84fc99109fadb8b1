/*
 * jixIOHooks.cpp --
 *
 *	The replaceable hook lists for stat, access and opening files. An
 *	extension (a virtual file system, say) pushes its procedure on the
 *	front of a list; the first answer that is not a failure wins, and
 *	the platform's own procedure always closes the list.
 */

#include "jixInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "vars/jixProc.h"

namespace {

template <typename Proc>
struct HookNode {
    Proc *proc;
    HookNode *nextPtr;
};

/*
 * A list whose last node is the built-in one, which is never freed or
 * removed.
 */
template <typename Proc>
class HookList {
  public:
    explicit constexpr HookList(Proc *builtin) : last_{builtin, nullptr} {}

    HookNode<Proc> *First() { return first_ != nullptr ? first_ : &last_; }

    int Insert(Proc *proc) {
        if (proc == nullptr) {
            return JIX_ERROR;
        }
        auto *nodePtr =
            reinterpret_cast<HookNode<Proc> *>(Jix_Alloc(sizeof(HookNode<Proc>)));
        if (nodePtr == nullptr) {
            return JIX_ERROR;
        }
        nodePtr->proc = proc;
        nodePtr->nextPtr = First();
        first_ = nodePtr;
        return JIX_OK;
    }

    int Delete(Proc *proc) {
        HookNode<Proc> *prevPtr = nullptr;
        for (HookNode<Proc> *nodePtr = First(); nodePtr != &last_;
             nodePtr = nodePtr->nextPtr) {
            if (nodePtr->proc == proc) {
                HookNode<Proc> *nextPtr = nodePtr->nextPtr;
                if (prevPtr == nullptr) {
                    first_ = (nextPtr == &last_) ? nullptr : nextPtr;
                } else {
                    prevPtr->nextPtr = nextPtr;
                }
                Jix_Free(reinterpret_cast<char *>(nodePtr));
                return JIX_OK;
            }
            prevPtr = nodePtr;
        }
        return JIX_ERROR;
    }

  private:
    HookNode<Proc> *first_ = nullptr; /* NULL: only the built-in node */
    HookNode<Proc> last_;
};

HookList<Jix_StatProc> statHooks(JixpStat);
HookList<Jix_AccessProc> accessHooks(JixpAccess);
HookList<Jix_OpenFileChannelProc> openHooks(JixpOpenFileChannel);

} // namespace

extern "C" {

int JixStat(const char *path, Jix_StatBuf *buf) {
    int result = -1;
    for (auto *nodePtr = statHooks.First(); nodePtr != nullptr && result == -1;
         nodePtr = nodePtr->nextPtr) {
        result = nodePtr->proc(path, buf);
    }
    return result;
}

int JixAccess(const char *path, int mode) {
    int result = -1;
    for (auto *nodePtr = accessHooks.First(); nodePtr != nullptr && result == -1;
         nodePtr = nodePtr->nextPtr) {
        result = nodePtr->proc(path, mode);
    }
    return result;
}

Jix_Channel Jix_OpenFileChannel(Jix_Interp *interp, const char *fileName,
                                const char *modeString, int permissions) {
    Jix_Channel chan = nullptr;
    for (auto *nodePtr = openHooks.First(); nodePtr != nullptr && chan == nullptr;
         nodePtr = nodePtr->nextPtr) {
        chan = nodePtr->proc(interp, fileName, modeString, permissions);
    }
    return chan;
}

int JixStatInsertProc(Jix_StatProc *proc) { return statHooks.Insert(proc); }
int JixAccessInsertProc(Jix_AccessProc *proc) { return accessHooks.Insert(proc); }
int JixOpenFileChannelInsertProc(Jix_OpenFileChannelProc *proc) {
    return openHooks.Insert(proc);
}
int JixStatDeleteProc(Jix_StatProc *proc) { return statHooks.Delete(proc); }
int JixAccessDeleteProc(Jix_AccessProc *proc) { return accessHooks.Delete(proc); }
int JixOpenFileChannelDeleteProc(Jix_OpenFileChannelProc *proc) {
    return openHooks.Delete(proc);
}

} // extern "C"
