/*
 * Provides the SQL statement calls, which support no statements. Creating a statement on an open
 * session records a not-supported error and returns kEngineException, so no statement handle is
 * ever handed out. Every other statement call ignores its arguments and returns the
 * invalid-statement-handle code.
 */
#include "engine/api/calls/statement_calls.h"

#include "engine/api/calls/session_lookup.h"
#include "engine/errors/error_codes.h"

namespace vexilo::api {

namespace {

// Every call that takes a statement handle returns this, because no handle can be valid.
constexpr int16_t kInvalidStatement = errors::vxbResInvalidStatementHandle;

}  // namespace

TVxbStmtHdl VxbSessCreateStatement(TVxbSessHdl sessionHdl) {
  return calls::OnSession(sessionHdl, calls::TSessionNeed::Open, calls::kEngineException,
                          [&](TVxbLocalSession& session) -> int16_t {
                            // The error is stored on the session so that VxbSessGetLastError can
                            // report it. The call itself returns only kEngineException.
                            session.Services()->SetLastError(errors::vxbErrNotSupported, {u"SQL statements"});
                            return calls::kEngineException;
                          });
}

int16_t VxbStmtSetSqlText(TVxbStmtHdl stmtHdl, const char16_t* sqlText) {
  (void)stmtHdl, (void)sqlText;
  return kInvalidStatement;
}

int16_t VxbStmtPrepare(TVxbStmtHdl stmtHdl) {
  (void)stmtHdl;
  return kInvalidStatement;
}

int32_t VxbStmtExecute(TVxbStmtHdl stmtHdl) {
  (void)stmtHdl;
  return kInvalidStatement;
}

TVxbTableHdl VxbStmtCreateResultTableHdl(TVxbStmtHdl stmtHdl) {
  (void)stmtHdl;
  return kInvalidStatement;
}

int16_t VxbStmtAddParam(TVxbStmtHdl stmtHdl, const char16_t* name, int16_t dataType) {
  (void)stmtHdl, (void)name, (void)dataType;
  return kInvalidStatement;
}

int16_t VxbStmtSetParam(TVxbStmtHdl stmtHdl, const char16_t* name, const void* value, int32_t size) {
  (void)stmtHdl, (void)name, (void)value, (void)size;
  return kInvalidStatement;
}

int16_t VxbStmtClearParams(TVxbStmtHdl stmtHdl) {
  (void)stmtHdl;
  return kInvalidStatement;
}

int16_t VxbStmtGetErrorPos(TVxbStmtHdl stmtHdl, int32_t& row, int32_t& column) {
  (void)stmtHdl, (void)row, (void)column;
  return kInvalidStatement;
}

int16_t VxbStmtUnprepare(TVxbStmtHdl stmtHdl) {
  (void)stmtHdl;
  return kInvalidStatement;
}

int16_t VxbStmtDelete(TVxbStmtHdl stmtHdl) {
  (void)stmtHdl;
  return kInvalidStatement;
}

}  // namespace vexilo::api
