/*
 * Prepares a parsed search condition or expression for evaluation by walking the OR and AND chains
 * down to comparisons, expressions, terms and factors, and fixing the result type of each node on
 * the way. Columns are bound to the first accessor of the context that holds them, and function
 * calls are typed by PrepareFunction after their arguments. Plain string literals stay untyped
 * until their comparison is known; then they are converted to the type of the other operand, and
 * each comparison is checked for comparable types. Type errors raise EVxbEngine with
 * vxbErrTypeMismatch, and the message names the conversion that failed.
 */
#include "engine/cursor/condition/condition_preparation.h"

#include <string>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/condition_functions.h"
#include "engine/cursor/condition/condition_walk.h"
#include "engine/errors/engine_exception.h"
#include "engine/errors/error_codes.h"
#include "engine/types/string_type.h"
#include "engine/types/type_errors.h"
#include "fs/text.h"

namespace vexilo::cursor {

using types::TVxbDataType;
using types::TVxbDataValue;

namespace {


// These are the five column types that LIKE, HAS and CONTAINS accept, and the types a plain
// literal keeps as text.
bool IsStringType(const TVxbDataType& type) {
  const int16_t code = type.ColumnType();
  return code == types::vxbString || code == types::vxbWideString || code == types::vxbMemo ||
         code == types::vxbWideMemo || code == types::vxbChar;
}

// Always throws; `what` names the conversion that failed, as in "Date->String".
[[noreturn]] void TypeMismatch(const std::u16string& what) {
  throw errors::EVxbEngine(errors::vxbErrTypeMismatch, what);
}

// The literal's own type.
const TVxbDataType* LiteralType(const TVxbSqlLiteral& literal) {
  // An integer literal is typed BigInt; a string literal gets no size and an empty collation name
  // until TypeLiteral gives it its comparison partner's collation.
  switch (literal.Kind) {
    case tlkNull: return TVxbDataType::GetNullType(kConditionTypeLevel);
    case tlkBoolean: return TVxbDataType::GetDataType(types::vxbBoolean, true, kConditionTypeLevel);
    case tlkInteger: return TVxbDataType::GetDataType(types::vxbBigInt, true, kConditionTypeLevel);
    case tlkFloat: return TVxbDataType::GetDataType(types::vxbFloat, true, kConditionTypeLevel);
    case tlkString: return TVxbDataType::GetStringType(types::vxbString, true, 0, u"", kConditionTypeLevel);
    case tlkWideString: return TVxbDataType::GetStringType(types::vxbWideString, true, 0, u"", kConditionTypeLevel);
    case tlkDate: return TVxbDataType::GetDataType(types::vxbDate, true, kConditionTypeLevel);
    case tlkTime: return TVxbDataType::GetDataType(types::vxbTime, true, kConditionTypeLevel);
    case tlkTimeStamp: return TVxbDataType::GetDataType(types::vxbTimeStamp, true, kConditionTypeLevel);
  }
  // Reached only for a kind outside the listed enumerators.
  return nullptr;
}

// Reads factor.FDataType, so the type must be set first. A Boolean is stored as 1 or 0. A string's
// value comes from FColumnNameOrLiteral, so an edited text (see ApplyJokers) takes effect when
// this runs again.
void SetLiteralValue(TVxbSimpleFactor& factor) {
  const TVxbSqlLiteral& literal = factor.FLiteralValue;
  const TVxbDataType& type = *factor.FDataType;
  TVxbDataValue& value = factor.FValue;
  switch (literal.Kind) {
    case tlkNull: type.SetNull(value); break;
    case tlkBoolean: type.SetInteger(value, literal.BooleanValue ? 1 : 0); break;
    case tlkInteger: type.SetInteger(value, literal.IntegerValue); break;
    case tlkFloat: type.SetDouble(value, literal.FloatValue); break;
    case tlkString:
    case tlkWideString:
      type.SetWideString(value, factor.FColumnNameOrLiteral.data(), factor.FColumnNameOrLiteral.size());
      break;
    case tlkDate: type.SetDate(value, literal.DateValue); break;
    case tlkTime: type.SetTime(value, literal.TimeValue); break;
    case tlkTimeStamp: type.SetTimeStamp(value, literal.TimeStampValue); break;
  }
}

// Holds the context and options for one preparation pass; `Condition` and `Expression` are its
// only entry points.
class TPreparer {
 public:
  TPreparer(const std::vector<TVxbAccessor*>& context, uint8_t options) : FContext(context), FOptions(options) {}

  // FSearchCondition chains the OR alternatives and FBooleanTerm chains the AND parts; every
  // boolean factor is prepared once, in order.
  void Condition(TVxbSearchCondition& condition) {
    for (TVxbSearchCondition* orNode = &condition; orNode; orNode = orNode->FSearchCondition.get()) {
      for (TVxbBooleanTerm* andNode = orNode->FBooleanTerm.get(); andNode; andNode = andNode->FBooleanTerm.get()) {
        BooleanFactor(*andNode->FBooleanFactor);
      }
    }
  }

  // Folds left to right: the running type combines with each next term's type through the node's
  // operator, and each node keeps the running type so far. The walk stops at taoNone or at a
  // missing next node, and the final type goes on `first`.
  void Expression(TVxbExpression& first) {
    const TVxbDataType* type = Term(*first.FTerm);
    for (TVxbExpression* node = &first; node->FOperator != taoNone && node->FExpression;
         node = node->FExpression.get()) {
      const TVxbDataType* next = Term(*node->FExpression->FTerm);
      type = ResultOf(node->FOperator, *type, *next);
      node->FDataType = type;
    }
    first.ResultType = type;
  }

 private:
  // The order matters here: operand types first, then the LIKE/HAS check, then literal typing,
  // which needs both sides' types, and last CheckTypes. Each factor also gets the options.
  void BooleanFactor(TVxbBooleanFactor& factor) {
    factor.FOptions = FOptions;
    if (factor.FSearchCondition) {
      Condition(*factor.FSearchCondition);
      return;
    }
    TVxbExpression& left = *factor.FExpressionLeft;
    Expression(left);
    if (factor.FExpressionRight) Expression(*factor.FExpressionRight);
    if (factor.FExpressionRightEx) Expression(*factor.FExpressionRightEx);
    if (factor.FValueSet) {
      for (auto& value : factor.FValueSet->FValues) Expression(*value);
    }
    // LIKE and HAS compare strings: a left operand of another type is a
    // mismatch before any literal is converted to it.
    const TVxbComparisonOperator op = factor.FComparisonOperator;
    if ((op == tcoLike || op == tcoHas) && !IsStringType(*left.ResultType)) {
      TypeMismatch(left.ResultType->GetSqlName() + u"-> String");
    }
    // A string literal takes the type of what it is compared with.
    TVxbSimpleFactor* leftLiteral = PlainLiteral(left);
    // In an IN list, plain literals take the left side's type. When the left side is itself a
    // plain literal, the list is left as it was parsed.
    if (factor.FComparisonOperator == tcoIn) {
      if (!leftLiteral) {
        for (auto& value : factor.FValueSet->FValues) TypeLiteral(*value, *left.ResultType);
      }
    } else if (factor.FExpressionRight) {
      TVxbExpression& right = *factor.FExpressionRight;
      // Jokers run while the right literal is still untyped text, before TypeLiteral can convert
      // it.
      if (FOptions & tpoUseJokers) ApplyJokers(factor);
      // A plain literal on the left takes the right side's type when the right side is not one;
      // for example, '31.12.2013' = a Date column becomes a Date. Otherwise the right side, and
      // FExpressionRightEx, take the left side's type.
      if (leftLiteral && !PlainLiteral(right)) {
        TypeLiteral(left, *right.ResultType);
      } else {
        TypeLiteral(right, *left.ResultType);
        if (factor.FExpressionRightEx) TypeLiteral(*factor.FExpressionRightEx, *left.ResultType);
      }
    }
    CheckTypes(factor);
  }

  // With tpoUseJokers, STRING = 'text*' is STRING LIKE 'text%'.
  void ApplyJokers(TVxbBooleanFactor& factor) {
    // Only `=` with a string left operand qualifies. A literal that is empty or does not end in
    // '*' is left alone.
    if (factor.FComparisonOperator != tcoEqual || !IsStringType(*factor.FExpressionLeft->ResultType)) return;
    TVxbSimpleFactor* literal = PlainLiteral(*factor.FExpressionRight);
    if (!literal || literal->FColumnNameOrLiteral.empty() || literal->FColumnNameOrLiteral.back() != u'*') return;
    // Only the last character is replaced: 'ab*' becomes 'ab%', while an inner '*' stays as it is.
    literal->FColumnNameOrLiteral.back() = u'%';
    SetLiteralValue(*literal);
    factor.FComparisonOperator = tcoLike;
  }

  // IS NULL and IS NOT NULL accept any type. LIKE, HAS and CONTAINS need strings on both sides;
  // CONTAINS is checked only here. Every other operator goes through CheckComparable for each
  // right operand.
  void CheckTypes(const TVxbBooleanFactor& factor) {
    const TVxbDataType& left = *factor.FExpressionLeft->ResultType;
    switch (factor.FComparisonOperator) {
      case tcoIsNull:
      case tcoIsNotNull:
        return;
      case tcoLike:
      case tcoHas:
      case tcoContains: {
        const TVxbDataType& right = *factor.FExpressionRight->ResultType;
        if (!IsStringType(left)) TypeMismatch(left.GetSqlName() + u"-> String");
        if (!IsStringType(right)) TypeMismatch(right.GetSqlName() + u"-> String");
        return;
      }
      case tcoIn:
        for (const auto& value : factor.FValueSet->FValues) CheckComparable(left, *value->ResultType);
        return;
      default:
        CheckComparable(left, *factor.FExpressionRight->ResultType);
        if (factor.FExpressionRightEx) CheckComparable(left, *factor.FExpressionRightEx->ResultType);
        return;
    }
  }

  static void CheckComparable(const TVxbDataType& left, const TVxbDataType& right) {
    // The null type, for example a NULL literal, compares with anything.
    if (right.ColumnType() == types::vxbNullType || left.ColumnType() == types::vxbNullType) return;
    if (!TVxbDataType::CanCompare(left, right)) TypeMismatch(right.GetSqlName() + u"->" + left.GetSqlName());
  }

  // The expression's only factor when it is a string literal without sign.
  static TVxbSimpleFactor* PlainLiteral(TVxbExpression& expression) {
    // FUntypedLiteral is set only for string literals, and a minus sign clears it in Factor.
    TVxbSimpleFactor* factor = SoleFactor(expression);
    return factor && factor->FUntypedLiteral ? factor : nullptr;
  }

  // Converts a plain string literal to `type`.
  static void TypeLiteral(TVxbExpression& expression, const TVxbDataType& type) {
    // A null-type target leaves the literal untyped. A string target gives the literal String or
    // WideString to match the target, with the target's collation, and recomputes its value.
    TVxbSimpleFactor* literal = PlainLiteral(expression);
    if (!literal || type.ColumnType() == types::vxbNullType) return;
    const std::u16string& text = literal->FColumnNameOrLiteral;
    if (IsStringType(type)) {
      const auto& stringType = static_cast<const types::TVxbStringType&>(type);
      const int16_t code = stringType.IsWide() ? types::vxbWideString : types::vxbString;
      literal->FDataType = TVxbDataType::GetStringType(code, true, 0, stringType.CollationName(), kConditionTypeLevel);
      SetLiteralValue(*literal);
    } else {
      literal->FDataType = &type;
      try {
        // Parses the text into FValue. Either exception kind is rethrown with the code
        // TextConversionError gives and the literal's text, so a text a Date cannot read raises
        // vxbErrInvalidDate.
        type.ConvertFromString(literal->FValue, text);
      } catch (const types::EVxbTypeException&) {
        throw errors::EVxbEngine(TextConversionError(type), text);
      } catch (const errors::EVxbEngine&) {
        throw errors::EVxbEngine(TextConversionError(type), text);
      }
    }
    // Clearing the flag keeps the literal from being typed again. The term and the expression took
    // the literal's earlier String type, so they are updated to match.
    literal->FUntypedLiteral = false;
    expression.FTerm->FDataType = literal->FDataType;
    expression.FDataType = literal->FDataType;
    expression.ResultType = literal->FDataType;
  }

  // The same left-to-right fold as Expression, over factors. `first.FDataType` is set here only
  // when the term has one factor; otherwise the chain nodes hold the running types.
  const TVxbDataType* Term(TVxbTerm& first) {
    const TVxbDataType* type = Factor(*first.FFactor);
    for (TVxbTerm* node = &first; node->FOperator != taoNone && node->FTerm; node = node->FTerm.get()) {
      const TVxbDataType* next = Factor(*node->FTerm->FFactor);
      type = ResultOf(node->FOperator, *type, *next);
      node->FDataType = type;
    }
    if (first.FOperator == taoNone) first.FDataType = type;
    return type;
  }

  // GetResultDataType gives null when the operator has no result for the pair, and that becomes a
  // mismatch naming both types.
  static const TVxbDataType* ResultOf(TVxbArithmeticOperator op, const TVxbDataType& a, const TVxbDataType& b) {
    const TVxbDataType* result = TVxbDataType::GetResultDataType(static_cast<types::TVxbBinaryOperator>(op), a, b);
    if (!result) TypeMismatch(a.GetSqlName() + u"->" + b.GetSqlName());
    return result;
  }

  // Parameters and outer references have no value in a condition and raise vxbErrNoValue. A
  // function's arguments are prepared first because PrepareFunction reads their ResultType.
  const TVxbDataType* Factor(TVxbSimpleFactor& factor) {
    switch (factor.FType) {
      case sftLiteral:
        factor.FDataType = LiteralType(factor.FLiteralValue);
        factor.FUntypedLiteral =
            factor.FLiteralValue.Kind == tlkString || factor.FLiteralValue.Kind == tlkWideString;
        SetLiteralValue(factor);
        break;
      case sftColumn:
        BindColumn(factor);
        break;
      case sftExpression:
        Expression(*factor.FExpression);
        factor.FDataType = factor.FExpression->ResultType;
        break;
      case sftParameter:
      case sftOuterReference:
        throw errors::EVxbEngine(errors::vxbErrNoValue, factor.FParameterName);
      case sftFunction:
        for (auto& argument : factor.FSqlFunction->Arguments) Expression(*argument);
        factor.FDataType = PrepareFunction(factor, FContext);
        break;
    }
    // A literal's value is negated now, so evaluation sees the constant; -5, for example, is
    // stored as -5. Every factor's type becomes the negated type, and a type without one is a
    // mismatch.
    if (factor.FSign == sfsMinus) {
      const TVxbDataType* negated = factor.FDataType->GetResultDataType(types::duoMinus);
      if (!negated) TypeMismatch(u"-" + factor.FDataType->GetSqlName());
      if (factor.FType == sftLiteral) {
        TVxbDataType::Calculate(types::duoMinus, factor.FValue, *factor.FDataType);
        factor.FUntypedLiteral = false;
      }
      factor.FDataType = negated;
    }
    return factor.FDataType;
  }

  // "T.NAME" splits at the first dot, and the table part is compared ignoring Latin-1 case.
  // Accessors are tried in context order, and the first one whose relation has the column (Find at
  // least 1) and gives it a type wins. With no match, the full name is reported as
  // vxbErrUnknownIdentifier.
  void BindColumn(TVxbSimpleFactor& factor) {
    std::u16string_view name = factor.FColumnNameOrLiteral;
    std::u16string_view table;
    if (const size_t dot = name.find(u'.'); dot != std::u16string_view::npos) {
      table = name.substr(0, dot);
      name.remove_prefix(dot + 1);
    }
    for (TVxbAccessor* accessor : FContext) {
      if (!table.empty() && !fs::EqualsIgnoringLatin1Case(accessor->Relation().GetName(), table)) continue;
      const int fieldNo = accessor->Relation().ColumnDefs().Find(name);
      if (fieldNo < 1) continue;
      const TVxbDataType* type = accessor->GetDataType(fieldNo);
      if (!type) continue;
      factor.FAccessor = accessor;
      factor.FFieldNo = fieldNo;
      factor.FDataType = TVxbDataType::GetVariableType(type);
      return;
    }
    throw errors::EVxbEngine(errors::vxbErrUnknownIdentifier, factor.FColumnNameOrLiteral);
  }

  // This refers to the caller's vector, so the preparer must not outlive it.
  const std::vector<TVxbAccessor*>& FContext;
  uint8_t FOptions;
};

}  // namespace

// Maps a target type to the error raised when a text does not convert to it: Enum gives unknown
// identifier, Boolean gives type mismatch, and every type not listed gives not a number.
int16_t TextConversionError(const TVxbDataType& type) {
  switch (type.ColumnType()) {
    case types::vxbDate: return errors::vxbErrInvalidDate;
    case types::vxbTime: return errors::vxbErrInvalidTime;
    case types::vxbTimeStamp: return errors::vxbErrInvalidTimeStamp;
    case types::vxbEnum: return errors::vxbErrUnknownIdentifier;
    case types::vxbBoolean: return errors::vxbErrTypeMismatch;
    default: return errors::vxbErrNotANumber;
  }
}

// A fresh preparer for each call; `options` carries flags such as tpoUseJokers.
void PrepareCondition(TVxbSearchCondition& condition, const std::vector<TVxbAccessor*>& context, uint8_t options) {
  TPreparer(context, options).Condition(condition);
}

// Prepares a lone expression, with no comparison around it, so no literal inside it is typed
// against a partner.
void PrepareExpression(TVxbExpression& expression, const std::vector<TVxbAccessor*>& context, uint8_t options) {
  TPreparer(context, options).Expression(expression);
}

}  // namespace vexilo::cursor
