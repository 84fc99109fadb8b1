# jixStubs.decls --
#
#	The interface description of the four stub tables, the one list from
#	which gen_stubs.py writes jixDecls.h, jixIntDecls.h, jixStubTables.cpp
#	and the slot list of the tests. Slot numbers are the binary interface
#	between the core and its extensions: a slot keeps its number for ever,
#	and new functions only ever go at the end of a table.
#
#	A table starts with "table <record> <extension-side pointer>". Each
#	line after it is one slot, numbered in order:
#	  <n> <C declaration>                  a function of the core
#	  <n> win <C declaration>              filled on Windows builds only
#	  <n> reserved                         never assigned; stays null
#	  <n> pending <subsystem> <name>       belongs to <name>, which the core
#	                                       does not have yet; null until it
#	                                       lands, then the line becomes a
#	                                       declaration

table JixStubs jixStubsPtr
0 int Jix_PkgProvideEx(Jix_Interp *interp, const char *name, const char *version, ClientData clientData)
1 const char *Jix_PkgRequireEx(Jix_Interp *interp, const char *name, const char *version, int exact, ClientData *clientDataPtr)
2 void Jix_Panic(const char *format, ...)
3 char *Jix_Alloc(unsigned int size)
4 void Jix_Free(char *ptr)
5 char *Jix_Realloc(char *ptr, unsigned int size)
6 char *Jix_DbCkalloc(unsigned int size, const char *file, int line)
7 int Jix_DbCkfree(char *ptr, const char *file, int line)
8 char *Jix_DbCkrealloc(char *ptr, unsigned int size, const char *file, int line)
9 reserved
10 reserved
11 pending events Jix_SetTimer
12 pending events Jix_Sleep
13 pending events Jix_WaitForEvent
14 int Jix_AppendAllObjTypes(Jix_Interp *interp, Jix_Obj *objPtr)
15 void Jix_AppendStringsToObj(Jix_Obj *objPtr, ...)
16 void Jix_AppendToObj(Jix_Obj *objPtr, const char *bytes, int length)
17 Jix_Obj *Jix_ConcatObj(int objc, Jix_Obj *const objv[])
18 int Jix_ConvertToType(Jix_Interp *interp, Jix_Obj *objPtr, Jix_ObjType *typePtr)
19 void Jix_DbDecrRefCount(Jix_Obj *objPtr, const char *file, int line)
20 void Jix_DbIncrRefCount(Jix_Obj *objPtr, const char *file, int line)
21 int Jix_DbIsShared(Jix_Obj *objPtr, const char *file, int line)
22 Jix_Obj *Jix_DbNewBooleanObj(int boolValue, const char *file, int line)
23 Jix_Obj *Jix_DbNewByteArrayObj(const unsigned char *bytes, int length, const char *file, int line)
24 Jix_Obj *Jix_DbNewDoubleObj(double doubleValue, const char *file, int line)
25 Jix_Obj *Jix_DbNewListObj(int objc, Jix_Obj *const objv[], const char *file, int line)
26 Jix_Obj *Jix_DbNewLongObj(long longValue, const char *file, int line)
27 Jix_Obj *Jix_DbNewObj(const char *file, int line)
28 Jix_Obj *Jix_DbNewStringObj(const char *bytes, int length, const char *file, int line)
29 Jix_Obj *Jix_DuplicateObj(Jix_Obj *objPtr)
30 void JixFreeObj(Jix_Obj *objPtr)
31 int Jix_GetBoolean(Jix_Interp *interp, const char *string, int *boolPtr)
32 int Jix_GetBooleanFromObj(Jix_Interp *interp, Jix_Obj *objPtr, int *boolPtr)
33 unsigned char *Jix_GetByteArrayFromObj(Jix_Obj *objPtr, int *lengthPtr)
34 int Jix_GetDouble(Jix_Interp *interp, const char *string, double *doublePtr)
35 int Jix_GetDoubleFromObj(Jix_Interp *interp, Jix_Obj *objPtr, double *doublePtr)
36 int Jix_GetIndexFromObj(Jix_Interp *interp, Jix_Obj *objPtr, const char *const *tablePtr, const char *msg, int flags, int *indexPtr)
37 int Jix_GetInt(Jix_Interp *interp, const char *string, int *intPtr)
38 int Jix_GetIntFromObj(Jix_Interp *interp, Jix_Obj *objPtr, int *intPtr)
39 int Jix_GetLongFromObj(Jix_Interp *interp, Jix_Obj *objPtr, long *longPtr)
40 Jix_ObjType *Jix_GetObjType(const char *typeName)
41 char *Jix_GetStringFromObj(Jix_Obj *objPtr, int *lengthPtr)
42 void Jix_InvalidateStringRep(Jix_Obj *objPtr)
43 int Jix_ListObjAppendList(Jix_Interp *interp, Jix_Obj *listPtr, Jix_Obj *elemListPtr)
44 int Jix_ListObjAppendElement(Jix_Interp *interp, Jix_Obj *listPtr, Jix_Obj *objPtr)
45 int Jix_ListObjGetElements(Jix_Interp *interp, Jix_Obj *listPtr, int *objcPtr, Jix_Obj ***objvPtr)
46 int Jix_ListObjIndex(Jix_Interp *interp, Jix_Obj *listPtr, int index, Jix_Obj **objPtrPtr)
47 int Jix_ListObjLength(Jix_Interp *interp, Jix_Obj *listPtr, int *intPtr)
48 int Jix_ListObjReplace(Jix_Interp *interp, Jix_Obj *listPtr, int first, int count, int objc, Jix_Obj *const objv[])
49 Jix_Obj *Jix_NewBooleanObj(int boolValue)
50 Jix_Obj *Jix_NewByteArrayObj(const unsigned char *bytes, int length)
51 Jix_Obj *Jix_NewDoubleObj(double doubleValue)
52 Jix_Obj *Jix_NewIntObj(int intValue)
53 Jix_Obj *Jix_NewListObj(int objc, Jix_Obj *const objv[])
54 Jix_Obj *Jix_NewLongObj(long longValue)
55 Jix_Obj *Jix_NewObj(void)
56 Jix_Obj *Jix_NewStringObj(const char *bytes, int length)
57 void Jix_SetBooleanObj(Jix_Obj *objPtr, int boolValue)
58 unsigned char *Jix_SetByteArrayLength(Jix_Obj *objPtr, int length)
59 void Jix_SetByteArrayObj(Jix_Obj *objPtr, const unsigned char *bytes, int length)
60 void Jix_SetDoubleObj(Jix_Obj *objPtr, double doubleValue)
61 void Jix_SetIntObj(Jix_Obj *objPtr, int intValue)
62 void Jix_SetListObj(Jix_Obj *objPtr, int objc, Jix_Obj *const objv[])
63 void Jix_SetLongObj(Jix_Obj *objPtr, long longValue)
64 void Jix_SetObjLength(Jix_Obj *objPtr, int length)
65 void Jix_SetStringObj(Jix_Obj *objPtr, const char *bytes, int length)
66 void Jix_AddErrorInfo(Jix_Interp *interp, const char *message)
67 void Jix_AddObjErrorInfo(Jix_Interp *interp, const char *message, int length)
68 void Jix_AllowExceptions(Jix_Interp *interp)
69 void Jix_AppendElement(Jix_Interp *interp, const char *string)
70 void Jix_AppendResult(Jix_Interp *interp, ...)
71 Jix_AsyncHandler Jix_AsyncCreate(Jix_AsyncProc *proc, ClientData clientData)
72 void Jix_AsyncDelete(Jix_AsyncHandler async)
73 int Jix_AsyncInvoke(Jix_Interp *interp, int code)
74 void Jix_AsyncMark(Jix_AsyncHandler async)
75 int Jix_AsyncReady(void)
76 pending events Jix_BackgroundError
77 char Jix_Backslash(const char *src, int *readPtr)
78 int Jix_BadChannelOption(Jix_Interp *interp, const char *optionName, const char *optionList)
79 void Jix_CallWhenDeleted(Jix_Interp *interp, Jix_InterpDeleteProc *proc, ClientData clientData)
80 pending events Jix_CancelIdleCall
81 int Jix_Close(Jix_Interp *interp, Jix_Channel chan)
82 int Jix_CommandComplete(const char *cmd)
83 char *Jix_Concat(int argc, char *const *argv)
84 int Jix_ConvertElement(const char *src, char *dst, int flags)
85 int Jix_ConvertCountedElement(const char *src, int length, char *dst, int flags)
86 int Jix_CreateAlias(Jix_Interp *slaveInterp, const char *slaveCmd, Jix_Interp *targetInterp, const char *targetCmd, int argc, const char *const *argv)
87 int Jix_CreateAliasObj(Jix_Interp *slaveInterp, const char *slaveCmd, Jix_Interp *targetInterp, const char *targetCmd, int objc, Jix_Obj *const objv[])
88 Jix_Channel Jix_CreateChannel(Jix_ChannelType *typePtr, const char *chanName, ClientData instanceData, int mask)
89 pending channel-events Jix_CreateChannelHandler
90 void Jix_CreateCloseHandler(Jix_Channel chan, Jix_CloseProc *proc, ClientData clientData)
91 Jix_Command Jix_CreateCommand(Jix_Interp *interp, const char *cmdName, Jix_CmdProc *proc, ClientData clientData, Jix_CmdDeleteProc *deleteProc)
92 pending events Jix_CreateEventSource
93 void Jix_CreateExitHandler(Jix_ExitProc *proc, ClientData clientData)
94 Jix_Interp *Jix_CreateInterp(void)
95 void Jix_CreateMathFunc(Jix_Interp *interp, const char *name, int numArgs, const int *argTypes, Jix_MathProc *proc, ClientData clientData)
96 Jix_Command Jix_CreateObjCommand(Jix_Interp *interp, const char *cmdName, Jix_ObjCmdProc *proc, ClientData clientData, Jix_CmdDeleteProc *deleteProc)
97 Jix_Interp *Jix_CreateSlave(Jix_Interp *interp, const char *slaveName, int isSafe)
98 pending events Jix_CreateTimerHandler
99 Jix_Trace Jix_CreateTrace(Jix_Interp *interp, int level, Jix_CmdTraceProc *proc, ClientData clientData)
100 void Jix_DeleteAssocData(Jix_Interp *interp, const char *name)
101 pending channel-events Jix_DeleteChannelHandler
102 void Jix_DeleteCloseHandler(Jix_Channel chan, Jix_CloseProc *proc, ClientData clientData)
103 int Jix_DeleteCommand(Jix_Interp *interp, const char *cmdName)
104 int Jix_DeleteCommandFromToken(Jix_Interp *interp, Jix_Command command)
105 pending events Jix_DeleteEvents
106 pending events Jix_DeleteEventSource
107 void Jix_DeleteExitHandler(Jix_ExitProc *proc, ClientData clientData)
108 void Jix_DeleteHashEntry(Jix_HashEntry *entryPtr)
109 void Jix_DeleteHashTable(Jix_HashTable *tablePtr)
110 void Jix_DeleteInterp(Jix_Interp *interp)
111 pending processes Jix_DetachPids
112 pending events Jix_DeleteTimerHandler
113 void Jix_DeleteTrace(Jix_Interp *interp, Jix_Trace trace)
114 void Jix_DontCallWhenDeleted(Jix_Interp *interp, Jix_InterpDeleteProc *proc, ClientData clientData)
115 pending events Jix_DoOneEvent
116 pending events Jix_DoWhenIdle
117 char *Jix_DStringAppend(Jix_DString *dsPtr, const char *string, int length)
118 char *Jix_DStringAppendElement(Jix_DString *dsPtr, const char *string)
119 void Jix_DStringEndSublist(Jix_DString *dsPtr)
120 void Jix_DStringFree(Jix_DString *dsPtr)
121 void Jix_DStringGetResult(Jix_Interp *interp, Jix_DString *dsPtr)
122 void Jix_DStringInit(Jix_DString *dsPtr)
123 void Jix_DStringResult(Jix_Interp *interp, Jix_DString *dsPtr)
124 void Jix_DStringSetLength(Jix_DString *dsPtr, int length)
125 void Jix_DStringStartSublist(Jix_DString *dsPtr)
126 int Jix_Eof(Jix_Channel chan)
127 const char *Jix_ErrnoId(void)
128 const char *Jix_ErrnoMsg(int err)
129 int Jix_Eval(Jix_Interp *interp, const char *script)
130 int Jix_EvalFile(Jix_Interp *interp, const char *fileName)
131 int Jix_EvalObj(Jix_Interp *interp, Jix_Obj *objPtr)
132 void Jix_EventuallyFree(ClientData clientData, Jix_FreeProc *freeProc)
133 void Jix_Exit(int status)
134 int Jix_ExposeCommand(Jix_Interp *interp, const char *hiddenCmdName, const char *cmdName)
135 int Jix_ExprBoolean(Jix_Interp *interp, const char *string, int *ptr)
136 int Jix_ExprBooleanObj(Jix_Interp *interp, Jix_Obj *objPtr, int *ptr)
137 int Jix_ExprDouble(Jix_Interp *interp, const char *string, double *ptr)
138 int Jix_ExprDoubleObj(Jix_Interp *interp, Jix_Obj *objPtr, double *ptr)
139 int Jix_ExprLong(Jix_Interp *interp, const char *string, long *ptr)
140 int Jix_ExprLongObj(Jix_Interp *interp, Jix_Obj *objPtr, long *ptr)
141 int Jix_ExprObj(Jix_Interp *interp, Jix_Obj *objPtr, Jix_Obj **resultPtrPtr)
142 int Jix_ExprString(Jix_Interp *interp, const char *string)
143 void Jix_Finalize(void)
144 void Jix_FindExecutable(const char *argv0)
145 Jix_HashEntry *Jix_FirstHashEntry(Jix_HashTable *tablePtr, Jix_HashSearch *searchPtr)
146 int Jix_Flush(Jix_Channel chan)
147 void Jix_FreeResult(Jix_Interp *interp)
148 int Jix_GetAlias(Jix_Interp *interp, const char *slaveCmd, Jix_Interp **targetInterpPtr, const char **targetCmdPtr, int *argcPtr, const char ***argvPtr)
149 int Jix_GetAliasObj(Jix_Interp *interp, const char *slaveCmd, Jix_Interp **targetInterpPtr, const char **targetCmdPtr, int *objcPtr, Jix_Obj ***objv)
150 ClientData Jix_GetAssocData(Jix_Interp *interp, const char *name, Jix_InterpDeleteProc **procPtr)
151 Jix_Channel Jix_GetChannel(Jix_Interp *interp, const char *chanName, int *modePtr)
152 int Jix_GetChannelBufferSize(Jix_Channel chan)
153 int Jix_GetChannelHandle(Jix_Channel chan, int direction, ClientData *handlePtr)
154 ClientData Jix_GetChannelInstanceData(Jix_Channel chan)
155 int Jix_GetChannelMode(Jix_Channel chan)
156 const char *Jix_GetChannelName(Jix_Channel chan)
157 int Jix_GetChannelOption(Jix_Interp *interp, Jix_Channel chan, const char *optionName, Jix_DString *dsPtr)
158 Jix_ChannelType *Jix_GetChannelType(Jix_Channel chan)
159 int Jix_GetCommandInfo(Jix_Interp *interp, const char *cmdName, Jix_CmdInfo *infoPtr)
160 const char *Jix_GetCommandName(Jix_Interp *interp, Jix_Command command)
161 int Jix_GetErrno(void)
162 pending sockets Jix_GetHostName
163 int Jix_GetInterpPath(Jix_Interp *askingInterp, Jix_Interp *slaveInterp)
164 Jix_Interp *Jix_GetMaster(Jix_Interp *interp)
165 const char *Jix_GetNameOfExecutable(void)
166 Jix_Obj *Jix_GetObjResult(Jix_Interp *interp)
167 reserved
168 int Jix_GetPathType(const char *name)
169 int Jix_Gets(Jix_Channel chan, Jix_DString *dsPtr)
170 int Jix_GetsObj(Jix_Channel chan, Jix_Obj *objPtr)
171 pending events Jix_GetServiceMode
172 Jix_Interp *Jix_GetSlave(Jix_Interp *interp, const char *slaveName)
173 Jix_Channel Jix_GetStdChannel(int type)
174 const char *Jix_GetStringResult(Jix_Interp *interp)
175 const char *Jix_GetVar(Jix_Interp *interp, const char *varName, int flags)
176 const char *Jix_GetVar2(Jix_Interp *interp, const char *part1, const char *part2, int flags)
177 int Jix_GlobalEval(Jix_Interp *interp, const char *command)
178 int Jix_GlobalEvalObj(Jix_Interp *interp, Jix_Obj *objPtr)
179 int Jix_HideCommand(Jix_Interp *interp, const char *cmdName, const char *hiddenCmdName)
180 int Jix_Init(Jix_Interp *interp)
181 void Jix_InitHashTable(Jix_HashTable *tablePtr, int keyType)
182 int Jix_InputBlocked(Jix_Channel chan)
183 int Jix_InputBuffered(Jix_Channel chan)
184 int Jix_InterpDeleted(Jix_Interp *interp)
185 int Jix_IsSafe(Jix_Interp *interp)
186 char *Jix_JoinPath(int argc, const char *const *argv, Jix_DString *dsPtr)
187 int Jix_LinkVar(Jix_Interp *interp, const char *varName, char *addr, int type)
188 reserved
189 Jix_Channel Jix_MakeFileChannel(ClientData handle, int mode)
190 int Jix_MakeSafe(Jix_Interp *interp)
191 pending sockets Jix_MakeTcpClientChannel
192 char *Jix_Merge(int argc, char *const *argv)
193 Jix_HashEntry *Jix_NextHashEntry(Jix_HashSearch *searchPtr)
194 pending channel-events Jix_NotifyChannel
195 Jix_Obj *Jix_ObjGetVar2(Jix_Interp *interp, Jix_Obj *part1Ptr, Jix_Obj *part2Ptr, int flags)
196 Jix_Obj *Jix_ObjSetVar2(Jix_Interp *interp, Jix_Obj *part1Ptr, Jix_Obj *part2Ptr, Jix_Obj *newValuePtr, int flags)
197 Jix_Channel Jix_OpenCommandChannel(Jix_Interp *interp, int argc, const char **argv, int flags)
198 Jix_Channel Jix_OpenFileChannel(Jix_Interp *interp, const char *fileName, const char *modeString, int permissions)
199 pending sockets Jix_OpenTcpClient
200 pending sockets Jix_OpenTcpServer
201 void Jix_Preserve(ClientData clientData)
202 void Jix_PrintDouble(Jix_Interp *interp, double value, char *dst)
203 int Jix_PutEnv(const char *string)
204 const char *Jix_PosixError(Jix_Interp *interp)
205 pending events Jix_QueueEvent
206 int Jix_Read(Jix_Channel chan, char *bufPtr, int toRead)
207 pending processes Jix_ReapDetachedProcs
208 int Jix_RecordAndEval(Jix_Interp *interp, const char *cmd, int flags)
209 int Jix_RecordAndEvalObj(Jix_Interp *interp, Jix_Obj *cmdPtr, int flags)
210 void Jix_RegisterChannel(Jix_Interp *interp, Jix_Channel chan)
211 void Jix_RegisterObjType(Jix_ObjType *typePtr)
212 Jix_RegExp Jix_RegExpCompile(Jix_Interp *interp, const char *string)
213 int Jix_RegExpExec(Jix_Interp *interp, Jix_RegExp regexp, const char *string, const char *start)
214 int Jix_RegExpMatch(Jix_Interp *interp, const char *string, const char *pattern)
215 void Jix_RegExpRange(Jix_RegExp regexp, int index, const char **startPtr, const char **endPtr)
216 void Jix_Release(ClientData clientData)
217 void Jix_ResetResult(Jix_Interp *interp)
218 int Jix_ScanElement(const char *string, int *flagPtr)
219 int Jix_ScanCountedElement(const char *string, int length, int *flagPtr)
220 int Jix_Seek(Jix_Channel chan, int offset, int mode)
221 pending events Jix_ServiceAll
222 pending events Jix_ServiceEvent
223 void Jix_SetAssocData(Jix_Interp *interp, const char *name, Jix_InterpDeleteProc *proc, ClientData clientData)
224 void Jix_SetChannelBufferSize(Jix_Channel chan, int sz)
225 int Jix_SetChannelOption(Jix_Interp *interp, Jix_Channel chan, const char *optionName, const char *newValue)
226 int Jix_SetCommandInfo(Jix_Interp *interp, const char *cmdName, const Jix_CmdInfo *infoPtr)
227 void Jix_SetErrno(int err)
228 void Jix_SetErrorCode(Jix_Interp *interp, ...)
229 pending events Jix_SetMaxBlockTime
230 void Jix_SetPanicProc(Jix_PanicProc *panicProc)
231 int Jix_SetRecursionLimit(Jix_Interp *interp, int depth)
232 void Jix_SetResult(Jix_Interp *interp, char *string, Jix_FreeProc *freeProc)
233 pending events Jix_SetServiceMode
234 void Jix_SetObjErrorCode(Jix_Interp *interp, Jix_Obj *errorObjPtr)
235 void Jix_SetObjResult(Jix_Interp *interp, Jix_Obj *resultObjPtr)
236 void Jix_SetStdChannel(Jix_Channel channel, int type)
237 const char *Jix_SetVar(Jix_Interp *interp, const char *varName, const char *newValue, int flags)
238 const char *Jix_SetVar2(Jix_Interp *interp, const char *part1, const char *part2, const char *newValue, int flags)
239 const char *Jix_SignalId(int sig)
240 const char *Jix_SignalMsg(int sig)
241 void Jix_SourceRCFile(Jix_Interp *interp)
242 int Jix_SplitList(Jix_Interp *interp, const char *list, int *argcPtr, char ***argvPtr)
243 void Jix_SplitPath(const char *name, int *argcPtr, const char ***argvPtr)
244 void Jix_StaticPackage(Jix_Interp *interp, const char *pkgName, Jix_PackageInitProc *initProc, Jix_PackageInitProc *safeInitProc)
245 int Jix_StringMatch(const char *string, const char *pattern)
246 int Jix_Tell(Jix_Channel chan)
247 int Jix_TraceVar(Jix_Interp *interp, const char *varName, int flags, Jix_VarTraceProc *proc, ClientData clientData)
248 int Jix_TraceVar2(Jix_Interp *interp, const char *part1, const char *part2, int flags, Jix_VarTraceProc *proc, ClientData clientData)
249 char *Jix_TranslateFileName(Jix_Interp *interp, const char *name, Jix_DString *bufferPtr)
250 int Jix_Ungets(Jix_Channel chan, const char *str, int len, int atEnd)
251 void Jix_UnlinkVar(Jix_Interp *interp, const char *varName)
252 int Jix_UnregisterChannel(Jix_Interp *interp, Jix_Channel chan)
253 int Jix_UnsetVar(Jix_Interp *interp, const char *varName, int flags)
254 int Jix_UnsetVar2(Jix_Interp *interp, const char *part1, const char *part2, int flags)
255 void Jix_UntraceVar(Jix_Interp *interp, const char *varName, int flags, Jix_VarTraceProc *proc, ClientData clientData)
256 void Jix_UntraceVar2(Jix_Interp *interp, const char *part1, const char *part2, int flags, Jix_VarTraceProc *proc, ClientData clientData)
257 void Jix_UpdateLinkedVar(Jix_Interp *interp, const char *varName)
258 int Jix_UpVar(Jix_Interp *interp, const char *frameName, const char *varName, const char *localName, int flags)
259 int Jix_UpVar2(Jix_Interp *interp, const char *frameName, const char *part1, const char *part2, const char *localName, int flags)
260 int Jix_VarEval(Jix_Interp *interp, ...)
261 ClientData Jix_VarTraceInfo(Jix_Interp *interp, const char *varName, int flags, Jix_VarTraceProc *proc, ClientData prevClientData)
262 ClientData Jix_VarTraceInfo2(Jix_Interp *interp, const char *part1, const char *part2, int flags, Jix_VarTraceProc *proc, ClientData prevClientData)
263 int Jix_Write(Jix_Channel chan, const char *s, int slen)
264 void Jix_WrongNumArgs(Jix_Interp *interp, int objc, Jix_Obj *const objv[], const char *message)
265 int Jix_DumpActiveMemory(const char *fileName)
266 void Jix_ValidateAllMemory(const char *file, int line)
267 void Jix_AppendResultVA(Jix_Interp *interp, va_list argList)
268 void Jix_AppendStringsToObjVA(Jix_Obj *objPtr, va_list argList)
269 char *Jix_HashStats(Jix_HashTable *tablePtr)
270 const char *Jix_ParseVar(Jix_Interp *interp, const char *string, const char **termPtr)
271 const char *Jix_PkgPresent(Jix_Interp *interp, const char *name, const char *version, int exact)
272 const char *Jix_PkgPresentEx(Jix_Interp *interp, const char *name, const char *version, int exact, ClientData *clientDataPtr)
273 int Jix_PkgProvide(Jix_Interp *interp, const char *name, const char *version)
274 const char *Jix_PkgRequire(Jix_Interp *interp, const char *name, const char *version, int exact)
275 void Jix_SetErrorCodeVA(Jix_Interp *interp, va_list argList)
276 int Jix_VarEvalVA(Jix_Interp *interp, va_list argList)
277 pending processes Jix_WaitPid
278 void Jix_PanicVA(const char *format, va_list argList)
279 void Jix_GetVersion(int *majorPtr, int *minorPtr, int *patchLevelPtr, int *typePtr)
280 void Jix_InitMemory(Jix_Interp *interp)
281 Jix_Channel Jix_StackChannel(Jix_Interp *interp, Jix_ChannelType *typePtr, ClientData instanceData, int mask, Jix_Channel prevChan)
282 int Jix_UnstackChannel(Jix_Interp *interp, Jix_Channel chan)
283 Jix_Channel Jix_GetStackedChannel(Jix_Channel chan)
284 reserved
285 reserved
286 void Jix_AppendObjToObj(Jix_Obj *objPtr, Jix_Obj *appendObjPtr)
287 Jix_Encoding Jix_CreateEncoding(const Jix_EncodingType *typePtr)
288 void Jix_CreateThreadExitHandler(Jix_ExitProc *proc, ClientData clientData)
289 void Jix_DeleteThreadExitHandler(Jix_ExitProc *proc, ClientData clientData)
290 void Jix_DiscardResult(Jix_SavedResult *statePtr)
291 int Jix_EvalEx(Jix_Interp *interp, const char *script, int numBytes, int flags)
292 int Jix_EvalObjv(Jix_Interp *interp, int objc, Jix_Obj *const objv[], int flags)
293 int Jix_EvalObjEx(Jix_Interp *interp, Jix_Obj *objPtr, int flags)
294 pending threads Jix_ExitThread
295 int Jix_ExternalToUtf(Jix_Interp *interp, Jix_Encoding encoding, const char *src, int srcLen, int flags, Jix_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr)
296 char *Jix_ExternalToUtfDString(Jix_Encoding encoding, const char *src, int srcLen, Jix_DString *dsPtr)
297 void Jix_FinalizeThread(void)
298 pending events Jix_FinalizeNotifier
299 void Jix_FreeEncoding(Jix_Encoding encoding)
300 pending threads Jix_GetCurrentThread
301 Jix_Encoding Jix_GetEncoding(Jix_Interp *interp, const char *name)
302 const char *Jix_GetEncodingName(Jix_Encoding encoding)
303 void Jix_GetEncodingNames(Jix_Interp *interp)
304 int Jix_GetIndexFromObjStruct(Jix_Interp *interp, Jix_Obj *objPtr, const void *tablePtr, int offset, const char *msg, int flags, int *indexPtr)
305 pending threads Jix_GetThreadData
306 Jix_Obj *Jix_GetVar2Ex(Jix_Interp *interp, const char *part1, const char *part2, int flags)
307 pending events Jix_InitNotifier
308 pending threads Jix_MutexLock
309 pending threads Jix_MutexUnlock
310 pending threads Jix_ConditionNotify
311 pending threads Jix_ConditionWait
312 int Jix_NumUtfChars(const char *src, int length)
313 int Jix_ReadChars(Jix_Channel chan, Jix_Obj *objPtr, int toRead, int appendFlag)
314 void Jix_RestoreResult(Jix_Interp *interp, Jix_SavedResult *statePtr)
315 void Jix_SaveResult(Jix_Interp *interp, Jix_SavedResult *statePtr)
316 int Jix_SetSystemEncoding(Jix_Interp *interp, const char *name)
317 Jix_Obj *Jix_SetVar2Ex(Jix_Interp *interp, const char *part1, const char *part2, Jix_Obj *newValuePtr, int flags)
318 pending events Jix_ThreadAlert
319 pending events Jix_ThreadQueueEvent
320 Jix_UniChar Jix_UniCharAtIndex(const char *src, int index)
321 Jix_UniChar Jix_UniCharToLower(int ch)
322 Jix_UniChar Jix_UniCharToTitle(int ch)
323 Jix_UniChar Jix_UniCharToUpper(int ch)
324 int Jix_UniCharToUtf(int ch, char *buf)
325 const char *Jix_UtfAtIndex(const char *src, int index)
326 int Jix_UtfCharComplete(const char *src, int length)
327 int Jix_UtfBackslash(const char *src, int *readPtr, char *dst)
328 const char *Jix_UtfFindFirst(const char *string, int ch)
329 const char *Jix_UtfFindLast(const char *string, int ch)
330 const char *Jix_UtfNext(const char *src)
331 const char *Jix_UtfPrev(const char *src, const char *start)
332 int Jix_UtfToExternal(Jix_Interp *interp, Jix_Encoding encoding, const char *src, int srcLen, int flags, Jix_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr)
333 char *Jix_UtfToExternalDString(Jix_Encoding encoding, const char *src, int srcLen, Jix_DString *dsPtr)
334 int Jix_UtfToLower(char *src)
335 int Jix_UtfToTitle(char *src)
336 int Jix_UtfToUniChar(const char *src, Jix_UniChar *chPtr)
337 int Jix_UtfToUpper(char *src)
338 int Jix_WriteChars(Jix_Channel chan, const char *src, int srcLen)
339 int Jix_WriteObj(Jix_Channel chan, Jix_Obj *objPtr)
340 char *Jix_GetString(Jix_Obj *objPtr)
341 const char *Jix_GetDefaultEncodingDir(void)
342 void Jix_SetDefaultEncodingDir(const char *path)
343 pending events Jix_AlertNotifier
344 pending events Jix_ServiceModeHook
345 int Jix_UniCharIsAlnum(int ch)
346 int Jix_UniCharIsAlpha(int ch)
347 int Jix_UniCharIsDigit(int ch)
348 int Jix_UniCharIsLower(int ch)
349 int Jix_UniCharIsSpace(int ch)
350 int Jix_UniCharIsUpper(int ch)
351 int Jix_UniCharIsWordChar(int ch)
352 int Jix_UniCharLen(const Jix_UniChar *str)
353 int Jix_UniCharNcmp(const Jix_UniChar *cs, const Jix_UniChar *ct, unsigned long n)
354 char *Jix_UniCharToUtfDString(const Jix_UniChar *wString, int numChars, Jix_DString *dsPtr)
355 Jix_UniChar *Jix_UtfToUniCharDString(const char *string, int length, Jix_DString *dsPtr)
356 Jix_RegExp Jix_GetRegExpFromObj(Jix_Interp *interp, Jix_Obj *objPtr, int flags)
357 Jix_Obj *Jix_EvalTokens(Jix_Interp *interp, Jix_Token *tokenPtr, int count)
358 void Jix_FreeParse(Jix_Parse *parsePtr)
359 void Jix_LogCommandInfo(Jix_Interp *interp, const char *script, const char *command, int length)
360 int Jix_ParseBraces(Jix_Interp *interp, const char *string, int numBytes, Jix_Parse *parsePtr, int append, const char **termPtr)
361 int Jix_ParseCommand(Jix_Interp *interp, const char *string, int numBytes, int nested, Jix_Parse *parsePtr)
362 int Jix_ParseExpr(Jix_Interp *interp, const char *string, int numBytes, Jix_Parse *parsePtr)
363 int Jix_ParseQuotedString(Jix_Interp *interp, const char *string, int numBytes, Jix_Parse *parsePtr, int append, const char **termPtr)
364 int Jix_ParseVarName(Jix_Interp *interp, const char *string, int numBytes, Jix_Parse *parsePtr, int append)
365 char *Jix_GetCwd(Jix_Interp *interp, Jix_DString *dsPtr)
366 int Jix_Chdir(const char *dirName)
367 int Jix_Access(const char *path, int mode)
368 int Jix_Stat(const char *path, Jix_StatBuf *buf)
369 int Jix_UtfNcmp(const char *s1, const char *s2, unsigned long n)
370 int Jix_UtfNcasecmp(const char *s1, const char *s2, unsigned long n)
371 int Jix_StringCaseMatch(const char *string, const char *pattern, int nocase)
372 int Jix_UniCharIsControl(int ch)
373 int Jix_UniCharIsGraph(int ch)
374 int Jix_UniCharIsPrint(int ch)
375 int Jix_UniCharIsPunct(int ch)
376 int Jix_RegExpExecObj(Jix_Interp *interp, Jix_RegExp regexp, Jix_Obj *objPtr, int offset, int nmatches, int flags)
377 void Jix_RegExpGetInfo(Jix_RegExp regexp, Jix_RegExpInfo *infoPtr)
378 Jix_Obj *Jix_NewUnicodeObj(const Jix_UniChar *unicode, int numChars)
379 void Jix_SetUnicodeObj(Jix_Obj *objPtr, const Jix_UniChar *unicode, int numChars)
380 int Jix_GetCharLength(Jix_Obj *objPtr)
381 Jix_UniChar Jix_GetUniChar(Jix_Obj *objPtr, int index)
382 Jix_UniChar *Jix_GetUnicode(Jix_Obj *objPtr)
383 Jix_Obj *Jix_GetRange(Jix_Obj *objPtr, int first, int last)
384 void Jix_AppendUnicodeToObj(Jix_Obj *objPtr, const Jix_UniChar *unicode, int length)
385 int Jix_RegExpMatchObj(Jix_Interp *interp, Jix_Obj *stringObj, Jix_Obj *patternObj)
386 pending events Jix_SetNotifier
387 pending threads Jix_GetAllocMutex
388 void Jix_GetChannelNames(Jix_Interp *interp)

table JixPlatStubs jixPlatStubsPtr
0 win char *Jix_WinUtfToTChar(const char *string, int len, Jix_DString *dsPtr)
1 win char *Jix_WinTCharToUtf(const char *string, int len, Jix_DString *dsPtr)

table JixIntStubs jixIntStubsPtr
0 int JixAccess(const char *path, int mode)
1 int JixAccessDeleteProc(Jix_AccessProc *proc)
2 int JixAccessInsertProc(Jix_AccessProc *proc)
3 void JixAllocateFreeObjects(void)
4 reserved
5 pending processes JixCleanupChildren
6 void JixCleanupCommand(Command *cmdPtr)
7 int JixCopyAndCollapse(int count, const char *src, char *dst)
8 pending channel-events JixCopyChannel
9 pending processes JixCreatePipeline
10 int JixCreateProc(Jix_Interp *interp, Namespace *nsPtr, const char *procName, Jix_Obj *argsPtr, Jix_Obj *bodyPtr, Proc **procPtrPtr)
11 void JixDeleteCompiledLocalVars(Interp *iPtr, CallFrame *framePtr)
12 void JixDeleteVars(Interp *iPtr, Jix_HashTable *tablePtr)
13 int JixDoGlob(Jix_Interp *interp, const char *separators, Jix_DString *headPtr, const char *tail)
14 void JixDumpMemoryInfo(void *outFile)
15 reserved
16 void JixExprFloatError(Jix_Interp *interp, double value)
17 int JixFileAttrsCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[])
18 int JixFileCopyCmd(Jix_Interp *interp, int argc, const char **argv)
19 int JixFileDeleteCmd(Jix_Interp *interp, int argc, const char **argv)
20 int JixFileMakeDirsCmd(Jix_Interp *interp, int argc, const char **argv)
21 int JixFileRenameCmd(Jix_Interp *interp, int argc, const char **argv)
22 int JixFindElement(Jix_Interp *interp, const char *list, int listLength, const char **elementPtr, const char **nextPtr, int *sizePtr, int *bracePtr)
23 Proc *JixFindProc(Interp *iPtr, const char *procName)
24 int JixFormatInt(char *buffer, long n)
25 void JixFreePackageInfo(Jix_Interp *interp)
26 reserved
27 pending clock JixGetDate
28 Jix_Channel JixpGetDefaultStdChannel(int type)
29 Jix_Obj *JixGetElementOfIndexedArray(Jix_Interp *interp, int localIndex, Jix_Obj *elemPtr, int leaveErrorMsg)
30 reserved
31 const char *JixGetExtension(const char *name)
32 int JixGetFrame(Jix_Interp *interp, const char *string, CallFrame **framePtrPtr)
33 Jix_CmdProc *JixGetInterpProc(void)
34 int JixGetIntForIndex(Jix_Interp *interp, Jix_Obj *objPtr, int endValue, int *indexPtr)
35 Jix_Obj *JixGetIndexedScalar(Jix_Interp *interp, int localIndex, int leaveErrorMsg)
36 int JixGetLong(Jix_Interp *interp, const char *string, long *longPtr)
37 int JixGetLoadedPackages(Jix_Interp *interp, const char *targetName)
38 int JixGetNamespaceForQualName(Jix_Interp *interp, const char *qualName, Namespace *cxtNsPtr, int flags, Namespace **nsPtrPtr, Namespace **altNsPtrPtr, Namespace **actualCxtPtrPtr, const char **simpleNamePtr)
39 Jix_ObjCmdProc *JixGetObjInterpProc(void)
40 int JixGetOpenMode(Jix_Interp *interp, const char *string, int *seekFlagPtr)
41 Jix_Command JixGetOriginalCommand(Jix_Command command)
42 const char *JixpGetUserHome(const char *name, Jix_DString *dsPtr)
43 int JixGlobalInvoke(Jix_Interp *interp, int argc, const char *const argv[], int flags)
44 int JixGuessPackageName(const char *fileName, Jix_DString *bufPtr)
45 int JixHideUnsafeCommands(Jix_Interp *interp)
46 int JixInExit(void)
47 Jix_Obj *JixIncrElementOfIndexedArray(Jix_Interp *interp, int localIndex, Jix_Obj *elemPtr, long incrAmount)
48 Jix_Obj *JixIncrIndexedScalar(Jix_Interp *interp, int localIndex, long incrAmount)
49 Jix_Obj *JixIncrVar2(Jix_Interp *interp, Jix_Obj *part1Ptr, Jix_Obj *part2Ptr, long incrAmount, int flags)
50 void JixInitCompiledLocals(Jix_Interp *interp, CallFrame *framePtr, Namespace *nsPtr)
51 int JixInterpInit(Jix_Interp *interp)
52 int JixInvoke(Jix_Interp *interp, int argc, const char *const argv[], int flags)
53 int JixInvokeObjectCommand(ClientData clientData, Jix_Interp *interp, int argc, const char *argv[])
54 int JixInvokeStringCommand(ClientData clientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[])
55 Proc *JixIsProc(Command *cmdPtr)
56 reserved
57 reserved
58 Var *JixLookupVar(Jix_Interp *interp, const char *part1, const char *part2, int flags, const char *msg, int createPart1, int createPart2, Var **arrayPtrPtr)
59 int JixpMatchFiles(Jix_Interp *interp, const char *separators, Jix_DString *dirPtr, const char *pattern, const char *tail)
60 int JixNeedSpace(const char *start, const char *end)
61 Jix_Obj *JixNewProcBodyObj(Proc *procPtr)
62 int JixObjCommandComplete(Jix_Obj *objPtr)
63 int JixObjInterpProc(ClientData clientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[])
64 int JixObjInvoke(Jix_Interp *interp, int objc, Jix_Obj *const objv[], int flags)
65 int JixObjInvokeGlobal(Jix_Interp *interp, int objc, Jix_Obj *const objv[], int flags)
66 int JixOpenFileChannelDeleteProc(Jix_OpenFileChannelProc *proc)
67 int JixOpenFileChannelInsertProc(Jix_OpenFileChannelProc *proc)
68 int JixpAccess(const char *path, int mode)
69 char *JixpAlloc(unsigned int size)
70 int JixpCopyFile(const char *src, const char *dst)
71 int JixpCopyDirectory(const char *src, const char *dst, Jix_DString *errorPtr)
72 int JixpCreateDirectory(const char *path)
73 int JixpDeleteFile(const char *path)
74 void JixpFree(char *ptr)
75 pending clock JixpGetClicks
76 pending clock JixpGetSeconds
77 pending clock JixpGetTime
78 pending clock JixpGetTimeZone
79 int JixpListVolumes(Jix_Interp *interp)
80 Jix_Channel JixpOpenFileChannel(Jix_Interp *interp, const char *fileName, const char *modeString, int permissions)
81 char *JixpRealloc(char *ptr, unsigned int size)
82 int JixpRemoveDirectory(const char *path, int recursive, Jix_DString *errorPtr)
83 int JixpRenameFile(const char *src, const char *dst)
84 reserved
85 reserved
86 reserved
87 reserved
88 char *JixPrecTraceProc(ClientData clientData, Jix_Interp *interp, const char *name1, const char *name2, int flags)
89 int JixPreventAliasLoop(Jix_Interp *interp, Jix_Interp *cmdInterp, Jix_Command cmd)
90 reserved
91 void JixProcCleanupProc(Proc *procPtr)
92 int JixProcCompileProc(Jix_Interp *interp, Proc *procPtr, Jix_Obj *bodyPtr, Namespace *nsPtr, const char *description, const char *procName)
93 void JixProcDeleteProc(ClientData clientData)
94 int JixProcInterpProc(ClientData clientData, Jix_Interp *interp, int argc, const char *argv[])
95 int JixpStat(const char *path, Jix_StatBuf *buf)
96 int JixRenameCommand(Jix_Interp *interp, const char *oldName, const char *newName)
97 void JixResetShadowedCmdRefs(Jix_Interp *interp, Command *newCmdPtr)
98 pending events JixServiceIdle
99 Jix_Obj *JixSetElementOfIndexedArray(Jix_Interp *interp, int localIndex, Jix_Obj *elemPtr, Jix_Obj *newValuePtr, int leaveErrorMsg)
100 Jix_Obj *JixSetIndexedScalar(Jix_Interp *interp, int localIndex, Jix_Obj *newValuePtr, int leaveErrorMsg)
101 const char *JixSetPreInitScript(const char *string)
102 void JixSetupEnv(Jix_Interp *interp)
103 pending sockets JixSockGetPort
104 pending sockets JixSockMinimumBuffers
105 int JixStat(const char *path, Jix_StatBuf *buf)
106 int JixStatDeleteProc(Jix_StatProc *proc)
107 int JixStatInsertProc(Jix_StatProc *proc)
108 void JixTeardownNamespace(Namespace *nsPtr)
109 int JixUpdateReturnInfo(Interp *iPtr)
110 reserved
111 void Jix_AddInterpResolvers(Jix_Interp *interp, const char *name, Jix_ResolveCmdProc *cmdProc, Jix_ResolveVarProc *varProc, Jix_ResolveCompiledVarProc *compiledVarProc)
112 int Jix_AppendExportList(Jix_Interp *interp, Namespace *nsPtr, Jix_Obj *objPtr)
113 Namespace *Jix_CreateNamespace(Jix_Interp *interp, const char *name, ClientData clientData, Jix_NamespaceDeleteProc *deleteProc)
114 void Jix_DeleteNamespace(Namespace *nsPtr)
115 int Jix_Export(Jix_Interp *interp, Namespace *nsPtr, const char *pattern, int resetListFirst)
116 Jix_Command Jix_FindCommand(Jix_Interp *interp, const char *name, Namespace *contextNsPtr, int flags)
117 Namespace *Jix_FindNamespace(Jix_Interp *interp, const char *name, Namespace *contextNsPtr, int flags)
118 int Jix_GetInterpResolvers(Jix_Interp *interp, const char *name, Jix_ResolverInfo *resInfo)
119 int Jix_GetNamespaceResolvers(Namespace *nsPtr, Jix_ResolverInfo *resInfo)
120 Jix_Var Jix_FindNamespaceVar(Jix_Interp *interp, const char *name, Namespace *contextNsPtr, int flags)
121 int Jix_ForgetImport(Jix_Interp *interp, Namespace *nsPtr, const char *pattern)
122 Jix_Command Jix_GetCommandFromObj(Jix_Interp *interp, Jix_Obj *objPtr)
123 void Jix_GetCommandFullName(Jix_Interp *interp, Jix_Command command, Jix_Obj *objPtr)
124 Namespace *Jix_GetCurrentNamespace(Jix_Interp *interp)
125 Namespace *Jix_GetGlobalNamespace(Jix_Interp *interp)
126 void Jix_GetVariableFullName(Jix_Interp *interp, Jix_Var variable, Jix_Obj *objPtr)
127 int Jix_Import(Jix_Interp *interp, Namespace *nsPtr, const char *pattern, int allowOverwrite)
128 void Jix_PopCallFrame(Jix_Interp *interp)
129 int Jix_PushCallFrame(Jix_Interp *interp, CallFrame *framePtr, Namespace *nsPtr, int isProcFrame)
130 int Jix_RemoveInterpResolvers(Jix_Interp *interp, const char *name)
131 void Jix_SetNamespaceResolvers(Namespace *nsPtr, Jix_ResolveCmdProc *cmdProc, Jix_ResolveVarProc *varProc, Jix_ResolveCompiledVarProc *compiledVarProc)
132 pending sockets JixpHasSockets
133 pending clock JixpGetDate
134 pending clock JixpStrftime
135 int JixpCheckStackSpace(void)
136 reserved
137 int JixpChdir(const char *path)
138 const char *JixGetEnv(const char *name, Jix_DString *dsPtr)
139 int JixpLoadFile(Jix_Interp *interp, const char *fileName, const char *initName, const char *safeInitName, Jix_PackageInitProc **initProcPtr, Jix_PackageInitProc **safeInitProcPtr, ClientData *handlePtr)
140 int JixLooksLikeInt(const char *bytes, int length)
141 const char *JixpGetCwd(Jix_Interp *interp, Jix_DString *dsPtr)
142 int JixSetByteCodeFromAny(Jix_Interp *interp, Jix_Obj *objPtr, JixCompileHookProc *hookProc, ClientData clientData)
143 int JixAddLiteralObj(CompileEnv *envPtr, Jix_Obj *objPtr, LiteralEntry **litPtrPtr)
144 void JixHideLiteral(Jix_Interp *interp, CompileEnv *envPtr, int index)
145 AuxDataType *JixGetAuxDataType(const char *typeName)
146 Jix_Handle JixHandleCreate(ClientData ptr)
147 void JixHandleFree(Jix_Handle handle)
148 Jix_Handle JixHandlePreserve(Jix_Handle handle)
149 void JixHandleRelease(Jix_Handle handle)
150 int JixRegAbout(Jix_Interp *interp, Jix_RegExp regexp)
151 void JixRegExpRangeUniChar(Jix_RegExp regexp, int index, int *startPtr, int *endPtr)
152 void JixSetLibraryPath(Jix_Obj *pathPtr)
153 Jix_Obj *JixGetLibraryPath(void)
154 pending channel-events JixTestChannelCmd
155 pending channel-events JixTestChannelEventCmd
156 void JixRegError(Jix_Interp *interp, const char *msg, int status)
157 Var *JixVarTraceExists(Jix_Interp *interp, const char *varName)

table JixIntPlatStubs jixIntPlatStubsPtr
0 win void JixWinConvertError(unsigned long errCode)
1 win void JixWinConvertWSAError(unsigned long errCode)
2 pending sockets JixWinGetServByName
3 pending sockets JixWinGetSockOpt
4 win void *JixWinGetJixInstance(void)
5 reserved
6 pending sockets JixWinNToHS
7 pending sockets JixWinSetSockOpt
8 pending processes JixpGetPid
9 win int JixWinGetPlatformId(void)
10 pending processes JixWinSynchSpawn
11 pending processes JixGetAndDetachPids
12 pending processes JixpCloseFile
13 pending processes JixpCreateCommandChannel
14 pending processes JixpCreatePipe
15 pending processes JixpCreateProcess
16 reserved
17 reserved
18 pending processes JixpMakeFile
19 pending processes JixpOpenFile
20 pending processes JixWinAddProcess
21 void JixpAsyncMark(Jix_AsyncHandler async)
22 pending processes JixpCreateTempFile
23 pending clock JixpGetTZName
24 pending windows JixWinNoBackslash
25 pending windows JixWinGetPlatform
26 win void JixWinSetInterfaces(int wide)
27 reserved
