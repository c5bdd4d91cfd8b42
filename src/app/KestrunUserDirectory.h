#pragma once
// The user database of the older DVR line (Kestrun), asked to validate a login before connecting: a
// user it knows may be given another user name and password to connect with. Without that database
// (the default here) it knows nobody and the login goes on as typed.

#include "ui/UiString.h"

class CKestrunUserDirectory {
public:
    virtual ~CKestrunUserDirectory() = default;
    // 0 when the user is known; user and password then hold the ones to connect with. Any other answer
    // leaves the login as typed.
    virtual int ValidateUser(int selector, int option, CString &user, CString &password, const char *host,
                             const char *first, const char *second);
    // Whether a database answers at all.
    virtual bool IsInstalled() const { return false; }
};

// The directory asked by qv_kestrun_user_auth; null puts back the one that is not installed. Answers the
// one before (the caller keeps ownership of what it puts in).
CKestrunUserDirectory *qv_kestrun_set_user_directory(CKestrunUserDirectory *directory);
CKestrunUserDirectory *qv_kestrun_get_user_directory();
