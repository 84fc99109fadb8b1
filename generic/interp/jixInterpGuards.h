/*
 * jixInterpGuards.h --
 *
 *	Small holders for the files of child interpreters, packages and
 *	loading: a held value released at scope end, and a preserved record
 *	released at scope end, so that an early return neither leaks nor
 *	frees too soon.
 */

#ifndef JIX_INTERP_GUARDS_H
#define JIX_INTERP_GUARDS_H

#include "jix.h"

namespace jixinterp {

/* Holds one reference to a value (or nothing) until it goes out of scope. */
class ObjRef {
  public:
    ObjRef() = default;
    explicit ObjRef(Jix_Obj *objPtr) { reset(objPtr); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ~ObjRef() { reset(nullptr); }

    void reset(Jix_Obj *objPtr) {
        if (objPtr != nullptr) {
            Jix_IncrRefCount(objPtr);
        }
        if (objPtr_ != nullptr) {
            Jix_DecrRefCount(objPtr_);
        }
        objPtr_ = objPtr;
    }
    Jix_Obj *get() const { return objPtr_; }

  private:
    Jix_Obj *objPtr_ = nullptr;
};

/* Jix_Preserve for the guard's lifetime. */
class PreserveGuard {
  public:
    explicit PreserveGuard(void *ptr) : ptr_(ptr) { Jix_Preserve(ptr_); }
    PreserveGuard(const PreserveGuard &) = delete;
    PreserveGuard &operator=(const PreserveGuard &) = delete;
    ~PreserveGuard() { Jix_Release(ptr_); }

  private:
    void *ptr_;
};

} // namespace jixinterp


#endif /* JIX_INTERP_GUARDS_H */
