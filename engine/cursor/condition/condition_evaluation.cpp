/*
 * Evaluates a prepared condition tree against the current record in three-valued logic.
 * EvaluateSearchCondition walks a list of OR terms, each a list of AND factors; each factor's
 * predicate evaluates its expressions through EvaluateExpression, EvaluateTerm and EvaluateFactor,
 * and function calls through EvaluateFunction. Every intermediate result is stored in a field of
 * its own tree node, so the operands passed around point into the tree and stay valid only until
 * the same nodes are evaluated again. Any comparison with a null operand yields unknown, except
 * where a predicate below says otherwise.
 */
#include "engine/cursor/condition/condition_evaluation.h"

#include <string>
#include <utility>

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

// Prefers the error the relation's services recorded for the failed read; only when there is none
// does it raise an internal error naming the column read.
[[noreturn]] void RaiseAccessorError(const TVxbAccessor& accessor) {
  if (auto error = accessor.Relation().Services().CreateLastErrorExc()) throw *error;
  throw errors::EVxbEngine(errors::vxbErrInternal, std::u16string_view(u"reading a column"));
}

TVxbTruth Truth(bool value) { return value ? ttTrue : ttFalse; }

// The expression's sole factor when it is of `type`.
TVxbSimpleFactor* SoleFactorOf(const TVxbExpression& expression, TVxbSimpleFactorType type) {
  TVxbSimpleFactor* factor = SoleFactor(expression);
  return factor && factor->FType == type ? factor : nullptr;
}

bool IsWideStringType(const TVxbDataType* type) { return type && type->ColumnType() == types::vxbWideString; }

// Only these six operators may take the shortcut in CompareColumnWithConstant; the null-equal
// operator, which must treat two nulls as equal, stays on the general path.
bool IsOrderComparison(TVxbComparisonOperator op) {
  switch (op) {
    case tcoEqual:
    case tcoUnequal:
    case tcoLess:
    case tcoLessOrEqual:
    case tcoGreater:
    case tcoGreaterOrEqual: return true;
    default: return false;
  }
}

}  // namespace

// Returns the factor's value as an operand pointing into the factor itself or into the tree below
// it. A negated column is read as a copy in the column's variable type and negated in FValue; a
// negated expression is first copied into FValue, so the inner node's own value is left unchanged.
static TVxbOperand EvaluateFactor(TVxbSimpleFactor& factor) {
  switch (factor.FType) {
    case sftLiteral:
      return {&factor.FValue, factor.FDataType};
    case sftColumn: {
      const TVxbDataType& type =
          factor.FSign == sfsMinus ? *TVxbDataType::GetVariableType(factor.FAccessor->GetDataType(factor.FFieldNo))
                                   : *factor.FDataType;
      if (factor.FSign == sfsMinus) {
        if (factor.FAccessor->GetValue(factor.FFieldNo, factor.FValue, type) < 0) RaiseAccessorError(*factor.FAccessor);
        TVxbDataType::Calculate(types::duoMinus, factor.FValue, type);
      } else if (factor.FAccessor->GetValueRef(factor.FFieldNo, factor.FValue, type) < 0) {
        // A text column is read in place: the operand lives as long as the
        // record being tested.
        RaiseAccessorError(*factor.FAccessor);
      }
      return {&factor.FValue, factor.FDataType};
    }
    case sftExpression: {
      const TVxbOperand inner = EvaluateExpression(*factor.FExpression);
      if (factor.FSign != sfsMinus) return inner;
      factor.FValue.Clear();
      inner.Type->Assign(factor.FValue, *inner.Value, *inner.Type);
      TVxbDataType::Calculate(types::duoMinus, factor.FValue, *inner.Type);
      return {&factor.FValue, factor.FDataType};
    }
    case sftFunction: {
      const TVxbOperand value = EvaluateFunction(factor);
      // EvaluateFunction leaves its result in this factor's FValue, so the negation changes the
      // returned value in place; a null result is left as it is.
      if (factor.FSign == sfsMinus && !IsNull(value)) TVxbDataType::Calculate(types::duoMinus, factor.FValue, *value.Type);
      return value;
    }
    default:
      throw errors::EVxbEngine(errors::vxbErrNoValue, factor.FColumnNameOrLiteral);
  }
}

static TVxbOperand EvaluateTerm(TVxbTerm& first) {
  TVxbOperand value = EvaluateFactor(*first.FFactor);
  // Folds the chain from left to right, so a - b - c is (a - b) - c. Each step's result is kept in
  // its node's FValue with the node's FDataType, because the next step and the caller read it
  // through a pointer.
  for (TVxbTerm* node = &first; node->FOperator != taoNone && node->FTerm; node = node->FTerm.get()) {
    const TVxbOperand next = EvaluateFactor(*node->FTerm->FFactor);
    TVxbDataValue result;
    TVxbDataType::Calculate(static_cast<types::TVxbBinaryOperator>(node->FOperator), *value.Value, *next.Value,
                            *value.Type, *next.Type, result);
    node->FValue = std::move(result);
    value = {&node->FValue, node->FDataType};
  }
  return value;
}

TVxbOperand EvaluateExpression(TVxbExpression& first) {
  TVxbOperand value = EvaluateTerm(*first.FTerm);
  for (TVxbExpression* node = &first; node->FOperator != taoNone && node->FExpression;
       node = node->FExpression.get()) {
    const TVxbOperand next = EvaluateTerm(*node->FExpression->FTerm);
    TVxbDataValue result;
    TVxbDataType::Calculate(static_cast<types::TVxbBinaryOperator>(node->FOperator), *value.Value, *next.Value,
                            *value.Type, *next.Type, result);
    node->FIntermediateValue = std::move(result);
    value = {&node->FIntermediateValue, node->FDataType};
  }
  // The root keeps a pointer to the final value, which stays valid until this tree is evaluated
  // again.
  first.ResultValue = value.Value;
  return value;
}

bool IsNull(const TVxbOperand& operand) { return operand.Value->IsEmpty() || operand.Type->IsNull(*operand.Value); }

// The types' own comparison of two operands.
static int CompareValues(const TVxbOperand& left, const TVxbOperand& right) {
  try {
    return TVxbDataType::Compare(*left.Value, *right.Value, *left.Type, *right.Type, 0);
  } catch (const types::EVxbTypeException& e) {
    throw errors::EVxbEngine(errors::vxbErrInternal, fs::u16(e.what()));
  }
}

int Compare(const TVxbOperand& left, const TVxbOperand& right) {
  // A null on either side gives kCompareNull, which CompareTruth turns into unknown.
  if (IsNull(left) || IsNull(right)) return types::kCompareNull;
  return CompareValues(left, right);
}

// Maps a three-way comparison to a truth value; under <= a kCompareLess gives true and a
// kCompareGreater gives false. Operators that are no comparison, such as IS NULL, give unknown.
static TVxbTruth CompareTruth(TVxbComparisonOperator op, int compared) {
  if (compared == types::kCompareNull) return ttUnknown;
  switch (op) {
    case tcoEqual:
    case tcoEqualNull: return Truth(compared == types::kCompareEqual);
    case tcoUnequal: return Truth(compared != types::kCompareEqual);
    case tcoLess: return Truth(compared == types::kCompareLess);
    case tcoLessOrEqual: return Truth(compared != types::kCompareGreater);
    case tcoGreater: return Truth(compared == types::kCompareGreater);
    case tcoGreaterOrEqual: return Truth(compared != types::kCompareLess);
    default: return ttUnknown;
  }
}

// A wide text column compared with a wide text constant, as filters on the
// dictionary's columns are: the column's text in the record against the
// constant, without the general handling of operands. The same result as
// the general way below.
static bool CompareColumnWithConstant(TVxbBooleanFactor& factor, TVxbTruth& truth) {
  // Returning false sends the factor down the general path: the operator is not one of the six,
  // there is no right expression, or either side is not a lone wide-text column or literal.
  if (!IsOrderComparison(factor.FComparisonOperator) || !factor.FExpressionRight) return false;
  TVxbSimpleFactor* column = SoleFactorOf(*factor.FExpressionLeft, sftColumn);
  const TVxbSimpleFactor* constant = SoleFactorOf(*factor.FExpressionRight, sftLiteral);
  if (!column || !constant || !IsWideStringType(column->FDataType) || !IsWideStringType(constant->FDataType)) {
    return false;
  }
  // The column's text is bound in place, as in EvaluateFactor, so it is read again for each record
  // that is tested.
  if (column->FAccessor->GetValueRef(column->FFieldNo, column->FValue, *column->FDataType) < 0) {
    RaiseAccessorError(*column->FAccessor);
  }
  // Two wide texts: their comparison gives null for a null on either side.
  truth = CompareTruth(factor.FComparisonOperator,
                       CompareValues({&column->FValue, column->FDataType}, {&constant->FValue, constant->FDataType}));
  return true;
}

static TVxbTruth EvaluatePredicate(TVxbBooleanFactor& factor) {
  if (factor.FSearchCondition) return EvaluateSearchCondition(*factor.FSearchCondition);
  if (TVxbTruth truth = ttUnknown; CompareColumnWithConstant(factor, truth)) return truth;
  const TVxbOperand left = EvaluateExpression(*factor.FExpressionLeft);
  switch (factor.FComparisonOperator) {
    case tcoIsNull: return Truth(IsNull(left));
    case tcoIsNotNull: return Truth(!IsNull(left));
    // Two nulls count as equal here; a single null against a value still gives unknown through
    // Compare.
    case tcoEqualNull: {
      const TVxbOperand right = EvaluateExpression(*factor.FExpressionRight);
      if (IsNull(left) && IsNull(right)) return ttTrue;
      return CompareTruth(tcoEqual, Compare(left, right));
    }
    // Checks the upper bound first and evaluates the lower bound only when left <= upper holds.
    case tcoBetween: {
      const TVxbOperand upper = EvaluateExpression(*factor.FExpressionRight);
      const TVxbTruth belowUpper = CompareTruth(tcoLessOrEqual, Compare(left, upper));
      if (belowUpper != ttTrue) return belowUpper;
      const TVxbOperand lower = EvaluateExpression(*factor.FExpressionRightEx);
      return CompareTruth(tcoGreaterOrEqual, Compare(left, lower));
    }
    // Stops at the first value equal to the left operand; an empty value list gives false.
    case tcoIn: {
      TVxbTruth result = ttFalse;
      for (auto& value : factor.FValueSet->FValues) {
        result = CompareTruth(tcoEqual, Compare(left, EvaluateExpression(*value)));
        if (result == ttTrue) return ttTrue;
      }
      return result;
    }
    case tcoLike: {
      const TVxbOperand pattern = EvaluateExpression(*factor.FExpressionRight);
      // A null text or pattern gives false, not unknown, so NOT LIKE with a null is true. The
      // static cast relies on the left operand having a string type.
      if (IsNull(left) || IsNull(pattern)) return ttFalse;
      const auto& type = static_cast<const types::TVxbStringType&>(*left.Type);
      return Truth(type.Matches(*left.Value, *pattern.Value, *pattern.Type, u'%', u'_', factor.FLikeEscapeChar));
    }
    case tcoHas: {
      const TVxbOperand part = EvaluateExpression(*factor.FExpressionRight);
      // Compares code unit by code unit in the wide texts; an empty part is found in any text, so
      // HAS with '' is true for every non-null value.
      if (IsNull(left) || IsNull(part)) return ttFalse;
      return Truth(left.Type->GetWideString(*left.Value).find(part.Type->GetWideString(*part.Value)) !=
                   std::u16string::npos);
    }
    default:
      return CompareTruth(factor.FComparisonOperator, Compare(left, EvaluateExpression(*factor.FExpressionRight)));
  }
}

static TVxbTruth EvaluateBooleanFactor(TVxbBooleanFactor& factor) {
  const TVxbTruth truth = EvaluatePredicate(factor);
  if (!factor.FIsNot || truth == ttUnknown) return truth;
  return truth == ttTrue ? ttFalse : ttTrue;
}

// ORs the AND lists in three-valued logic. A false factor ends its AND term, a true term ends the
// whole search, and unknown beats false only when no term is true. For (a AND b) OR c, with a
// true, b unknown and c false, the result is unknown.
TVxbTruth EvaluateSearchCondition(TVxbSearchCondition& condition) {
  bool anyUnknownTerm = false;
  for (TVxbSearchCondition* orNode = &condition; orNode; orNode = orNode->FSearchCondition.get()) {
    TVxbTruth term = ttTrue;
    for (TVxbBooleanTerm* andNode = orNode->FBooleanTerm.get(); andNode; andNode = andNode->FBooleanTerm.get()) {
      const TVxbTruth factor = EvaluateBooleanFactor(*andNode->FBooleanFactor);
      if (factor == ttFalse) {
        term = ttFalse;
        break;
      }
      if (factor == ttUnknown) term = ttUnknown;
    }
    if (term == ttTrue) return ttTrue;
    anyUnknownTerm = anyUnknownTerm || term == ttUnknown;
  }
  return anyUnknownTerm ? ttUnknown : ttFalse;
}

}  // namespace vexilo::cursor
