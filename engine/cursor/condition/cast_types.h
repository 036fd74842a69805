// The data types CAST(expression AS type) converts to, by the names a
// condition writes them with: the engine's own SQL and column-type names
// and the usual SQL spellings, without regard to case.
//
//   VARCHAR(n), CHAR(n), STRING(n)          String of at most n characters
//   VARCHAR, STRING, LONGVARCHAR, MEMO       String without a length limit
//   CHAR                                     String of 1 character
//   VARWCHAR(n), NVARCHAR(n), NCHAR(n),
//     WIDESTRING(n)                          WideString of at most n
//   VARWCHAR, NVARCHAR, WIDESTRING,
//     LONGVARWCHAR, WIDEMEMO                 WideString without a limit
//   NCHAR                                    WideString of 1 character
//   SMALLINT, BYTE, BOOLEAN, INTEGER (INT),
//     BIGINT                                 the integer types
//   DOUBLE, FLOAT, REAL, DECIMAL[(p[,s])]    Float (with scale s)
//   DATE, TIME, TIMESTAMP (DATETIME), GUID   the date, time and GUID types
//
// String types convert in the engine collation; their values are cut to
// the length, as every string value is. Enumerations, binaries and the
// reference types have no CAST: their values belong to their columns.
#pragma once

#include <string_view>

#include "engine/types/data_type.h"

namespace vexilo::cursor {

// The nullable type `typeText` (as the parser keeps it: the name in upper
// case, then "(n)" or "(p,s)" when given) names. Raises EVxbEngine: 144 for
// a name that is no type here, 189 for a string length outside the type's
// range, 49 for another parameter that is not a number in range.
const types::TVxbDataType* CastTargetType(std::u16string_view typeText);

}  // namespace vexilo::cursor
