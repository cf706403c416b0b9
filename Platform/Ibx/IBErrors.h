// The database components' error classes.
#pragma once

#include "DB.h"

#include <vector>

// Every error of the database components. SQLCode and IBErrorCode are 0 for the client's own errors.
class EIBError : public EDatabaseError {
  RTL_CLASS_INFO(EIBError, EDatabaseError)
public:
  explicit EIBError(const AnsiString& msg = AnsiString(), int sqlCode = 0, long ibErrorCode = 0)
      : EDatabaseError(msg), FSQLCode(sqlCode), FIBErrorCode(ibErrorCode) {}
  int SQLCode() const { return FSQLCode; }
  long IBErrorCode() const { return FIBErrorCode; }
  // Every error code of the server's status, in order (the first is IBErrorCode).
  const std::vector<long>& ErrorCodes() const { return FErrorCodes; }
  void SetErrorCodes(std::vector<long> codes) { FErrorCodes = std::move(codes); }
  // The connection to the server is gone (network error, server shut down).
  bool ConnectionLost() const;

private:
  int FSQLCode;
  long FIBErrorCode;
  std::vector<long> FErrorCodes;
};

// The server refused a request; the message is the server's own text.
class EIBInterBaseError : public EIBError {
  RTL_CLASS_INFO(EIBInterBaseError, EIBError)
public:
  using EIBError::EIBError;
};

// The server refused for lack of rights (SQL code -551). Not an EIBInterBaseError.
class EIBInterBaseRoleError : public EIBError {
  RTL_CLASS_INFO(EIBInterBaseRoleError, EIBError)
public:
  using EIBError::EIBError;
};

// An error of the client layer itself: missing library, wrong use of a component.
class EIBClientError : public EIBError {
  RTL_CLASS_INFO(EIBClientError, EIBError)
public:
  using EIBError::EIBError;
};
