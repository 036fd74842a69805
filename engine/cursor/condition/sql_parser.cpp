/*
 * Parses the text of a search condition or a single expression into a tree of condition nodes by
 * recursive descent. The levels run from OR lists to AND lists, then NOT with a parenthesised
 * condition or a predicate, then additive lists, multiplicative lists and factors. Each level
 * reads tokens from the scanner, whose current token is the one under examination, and every
 * failure is raised through the scanner's Fail or Unexpected. Two limits guard the descent:
 * TNesting counts the depth of nesting and CountListItem the length of each list, and either one
 * sets FLimitReached. BooleanFactor and DateTimeLiteral backtrack by marking the scanner position
 * and resetting to it.
 */
#include "engine/cursor/condition/sql_parser.h"

#include <charconv>
#include <string>

#include "engine/errors/compiler_error.h"
#include "engine/errors/error_codes.h"
#include "engine/types/code_page.h"
#include "engine/types/date_time_text.h"
#include "fs/text.h"

namespace vexilo::cursor {

namespace {

// The comparison a token stands for; tcoNone for any other token.
TVxbComparisonOperator ComparisonOf(TSqlTokenType type) {
  switch (type) {
    case sqltEqual: return tcoEqual;
    case sqltNotEqual: return tcoUnequal;
    case sqltLess: return tcoLess;
    case sqltLessOrEqual: return tcoLessOrEqual;
    case sqltGreater: return tcoGreater;
    case sqltGreaterOrEqual: return tcoGreaterOrEqual;
    case sqltHas: return tcoHas;
    default: return tcoNone;
  }
}

// The first part of a qualified column name as a table name: without a
// directory part and without an extension ".dat".
std::u16string TableNameOf(std::u16string_view name) {
  // Both "/" and "\" count as directory separators. The ".DAT" test folds ASCII case and needs a
  // name longer than the extension. Example: "C:\data\Orders.Dat" gives "Orders", while ".dat"
  // alone is kept as it is.
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() > 4 && fs::UpperAsciiCase(name.substr(name.size() - 4)) == u".DAT") name.remove_suffix(4);
  return std::u16string(name);
}

// The field names EXTRACT accepts; the identifier is upper-cased before it is compared with them.
constexpr std::u16string_view kExtractFields[] = {u"YEAR",   u"MONTH",  u"DAY",    u"WEEKDAY",    u"WEEKDAYNAME",
                                                  u"WEEK",   u"HOUR",   u"MINUTE", u"SECOND",     u"MILLISECOND"};

}  // namespace

TSqlParser::TNesting::TNesting(TSqlParser& parser) : FParser(parser) {
  // The depth is counted on the parser, so boolean factors, simple factors and IN lists all share
  // the one kMaxNesting.
  if (++FParser.FDepth > kMaxNesting) {
    FParser.FLimitReached = true;
    FParser.FScanner.Fail(errors::vxbErrSyntax, FParser.Token().Position, u"the expression is nested too deeply");
  }
}

TSqlParser::TSqlParser(std::u16string_view text, const TSqlParserOptions& options)
    : FScanner(text, options.AllowLocalFormats, options.LocalDecimalSeparator), FOptions(options) {}

std::unique_ptr<TVxbSearchCondition> TSqlParser::ParseCondition() {
  // The scanner is advanced once so that the first token is current before the descent starts;
  // ParseExpression does the same.
  FScanner.Next();
  return SearchCondition();
}

std::unique_ptr<TVxbExpression> TSqlParser::ParseExpression() {
  FScanner.Next();
  return Expression();
}

void TSqlParser::FailHere() const { FScanner.Fail(errors::vxbErrSyntax, Token().Position, Token().Text); }

// The current token is consumed only after its type is checked; on a mismatch the scanner reports
// the expected token by its display name.
void TSqlParser::Expect(TSqlTokenType type) {
  if (!Is(type)) FScanner.Unexpected(DisplayName(type));
  FScanner.Next();
}

void TSqlParser::Refuse(const std::u16string& feature) const {
  FScanner.Fail(errors::vxbErrNotSupported, Token().Position, feature);
}

void TSqlParser::CountListItem(int& count) {
  // Each list (OR, AND, plus/minus, multiplicative, IN values) has its own counter, so the limit
  // applies per list, not per whole condition.
  if (++count > kMaxListLength) {
    FLimitReached = true;
    FScanner.Fail(errors::vxbErrSyntax, Token().Position, u"the expression is too long");
  }
}

// The lists are read in a loop, each node linked to the one before it as it
// is read (right-nested), so that a long list does not recurse.
std::unique_ptr<TVxbSearchCondition> TSqlParser::SearchCondition() {
  std::unique_ptr<TVxbSearchCondition> first;
  // next always points at the empty link where the following node goes: first at the start, then
  // the FSearchCondition of the latest node. Example: "a=1 OR b=2 OR c=3" gives three nodes, each
  // holding one AND list.
  std::unique_ptr<TVxbSearchCondition>* next = &first;
  int count = 0;
  for (;;) {
    CountListItem(count);
    auto condition = std::make_unique<TVxbSearchCondition>();
    condition->FBooleanTerm = BooleanTerm();
    *next = std::move(condition);
    next = &(*next)->FSearchCondition;
    if (!Is(sqltOr)) break;
    FScanner.Next();
  }
  return first;
}

std::unique_ptr<TVxbBooleanTerm> TSqlParser::BooleanTerm() {
  std::unique_ptr<TVxbBooleanTerm> first;
  std::unique_ptr<TVxbBooleanTerm>* next = &first;
  int count = 0;
  for (;;) {
    CountListItem(count);
    auto term = std::make_unique<TVxbBooleanTerm>();
    term->FBooleanFactor = BooleanFactor();
    *next = std::move(term);
    next = &(*next)->FBooleanTerm;
    if (!Is(sqltAnd)) break;
    FScanner.Next();
  }
  return first;
}

std::unique_ptr<TVxbBooleanFactor> TSqlParser::BooleanFactor() {
  const TNesting nesting(*this);
  auto factor = std::make_unique<TVxbBooleanFactor>();
  // NOT is stored as a flag on the factor, and Predicate may flip it again.
  if (Is(sqltNot)) {
    factor->FIsNot = true;
    FScanner.Next();
  }
  if (Is(sqltContains)) Refuse(u"full-text search (CONTAINS)");
  if (Is(sqltExists)) Refuse(u"sub-queries (EXISTS)");
  if (Is(sqltOpenParenthesis)) {
    // A "(" may open either a nested condition or an arithmetic operand, so the position is marked
    // and the condition reading is tried first. Example: in "(a + b) > 3", the inner "a + b" is
    // followed by ")" rather than a comparison, so the inner Predicate fails. The whole text is
    // then read again from the mark as a predicate whose left expression is "(a + b)".
    const TSqlScanner::TMark mark = FScanner.Mark();
    try {
      FScanner.Next();
      auto inner = SearchCondition();
      Expect(sqltCloseParenthesis);
      factor->FSearchCondition = std::move(inner);
      return factor;
    } catch (const errors::ESqlParser& e) {
      // Refusals and nesting limits stand; any other failure may be a
      // predicate whose left operand starts with "(".
      if (e.Code() == errors::vxbErrNotSupported || FLimitReached) throw;
      FScanner.Reset(mark);
    }
  }
  Predicate(*factor);
  return factor;
}

void TSqlParser::Predicate(TVxbBooleanFactor& factor) {
  factor.FExpressionLeft = Expression();
  // A NOT after the left operand, as in "a NOT LIKE b" or "a NOT IN (1)", toggles the flag set by
  // any leading NOT.
  if (Is(sqltNot)) {
    factor.FIsNot = !factor.FIsNot;
    FScanner.Next();
  }
  switch (Token().Type) {
    case sqltLike: {
      FScanner.Next();
      factor.FComparisonOperator = tcoLike;
      factor.FExpressionRight = Expression();
      // The escape must be a string literal of exactly one character, and that character is
      // stored.
      if (Is(sqltEscape)) {
        FScanner.Next();
        if (!Is(sqltString)) FScanner.Unexpected(DisplayName(sqltString));
        if (Token().Text.size() != 1) FScanner.Fail(errors::vxbErrSyntax, Token().Position, Token().Text);
        factor.FLikeEscapeChar = Token().Text[0];
        FScanner.Next();
      }
      return;
    }
    case sqltBetween:
      FScanner.Next();
      factor.FComparisonOperator = tcoBetween;
      // The lower bound goes into FExpressionRightEx and the upper bound into FExpressionRight.
      // Expression stops at AND because it reads only arithmetic operators.
      factor.FExpressionRightEx = Expression();
      Expect(sqltAnd);
      factor.FExpressionRight = Expression();
      return;
    case sqltIn: {
      FScanner.Next();
      factor.FComparisonOperator = tcoIn;
      // The value list is guarded like a nested factor, and each value counts toward the list
      // limit. A SELECT right after "(" is refused as a sub-query.
      const TNesting nesting(*this);
      Expect(sqltOpenParenthesis);
      if (Is(sqltSelect)) Refuse(u"sub-queries (IN)");
      factor.FValueSet = std::make_unique<TVxbSqlValueSet>();
      int count = 0;
      for (;;) {
        CountListItem(count);
        factor.FValueSet->FValues.push_back(Expression());
        if (!Is(sqltComma)) break;
        FScanner.Next();
      }
      Expect(sqltCloseParenthesis);
      return;
    }
    case sqltIs:
      FScanner.Next();
      // "IS NULL" and "IS NOT NULL" become two distinct operators, not a negated factor.
      factor.FComparisonOperator = tcoIsNull;
      if (Is(sqltNot)) {
        factor.FComparisonOperator = tcoIsNotNull;
        FScanner.Next();
      }
      Expect(sqltNull);
      return;
    default:
      break;
  }
  const TVxbComparisonOperator comparison = ComparisonOf(Token().Type);
  // Any other token after the left operand is reported as a missing "=".
  if (comparison == tcoNone) FScanner.Unexpected(DisplayName(sqltEqual));
  FScanner.Next();
  // A quantifier after a comparison operator is refused, and the refusal names the word that was
  // used.
  if (Is(sqltAll) || Is(sqltAny) || Is(sqltSome)) Refuse(u"sub-queries (" + Token().Text + u")");
  factor.FComparisonOperator = comparison;
  factor.FExpressionRight = Expression();
}

std::unique_ptr<TVxbExpression> TSqlParser::Expression() {
  // Each node holds a term and the operator after it.
  std::unique_ptr<TVxbExpression> first;
  std::unique_ptr<TVxbExpression>* next = &first;
  int count = 0;
  for (;;) {
    CountListItem(count);
    auto expression = std::make_unique<TVxbExpression>();
    expression->FTerm = Term();
    // The operator after the term decides whether the list goes on, and the last node keeps
    // taoNone. Example: "a - b + c" gives (a, minus), (b, plus), (c, none).
    TVxbArithmeticOperator op = taoNone;
    if (Is(sqltPlus)) op = taoPlus;
    if (Is(sqltMinus)) op = taoMinus;
    expression->FOperator = op;
    *next = std::move(expression);
    next = &(*next)->FExpression;
    if (op == taoNone) break;
    FScanner.Next();
  }
  return first;
}

std::unique_ptr<TVxbTerm> TSqlParser::Term() {
  std::unique_ptr<TVxbTerm> first;
  std::unique_ptr<TVxbTerm>* next = &first;
  int count = 0;
  for (;;) {
    CountListItem(count);
    auto term = std::make_unique<TVxbTerm>();
    term->FFactor = Factor();
    TVxbArithmeticOperator op = taoNone;
    // MOD and "%" both give taoMod. Any other token ends the list and is left current for the
    // caller.
    switch (Token().Type) {
      case sqltAsterisk: op = taoMultiply; break;
      case sqltSlash: op = taoDivide; break;
      case sqltDiv: op = taoDiv; break;
      case sqltMod:
      case sqltPercent: op = taoMod; break;
      default: break;
    }
    term->FOperator = op;
    *next = std::move(term);
    next = &(*next)->FTerm;
    if (op == taoNone) break;
    FScanner.Next();
  }
  return first;
}

std::unique_ptr<TVxbSimpleFactor> TSqlParser::Factor() {
  const TNesting nesting(*this);
  auto factor = std::make_unique<TVxbSimpleFactor>();
  // The position is taken before any sign, so messages about the factor point at the sign.
  factor->FPosition = Token().Position;
  // Only one sign is read; a second sign right after it reaches the default case and fails as an
  // unexpected token.
  if (Is(sqltMinus) || Is(sqltPlus)) {
    factor->FSign = Is(sqltMinus) ? sfsMinus : sfsPlus;
    FScanner.Next();
  }
  switch (Token().Type) {
    case sqltCase:
      Refuse(u"CASE expressions");
    case sqltOpenParenthesis:
      FScanner.Next();
      factor->FType = sftExpression;
      factor->FExpression = Expression();
      Expect(sqltCloseParenthesis);
      return factor;
    case sqltTrue:
    case sqltFalse:
    case sqltNull:
    case sqltNumber:
    case sqltString:
      Literal(*factor);
      return factor;
    case sqltParameter:
      factor->FType = sftParameter;
      factor->FParameterName = Token().Text;
      FScanner.Next();
      return factor;
    case sqltIdentifier: {
      // An identifier is tried first as DATE, TIME or TIMESTAMP followed by a string, then as a
      // function name, and only then as a column. So an identifier that names a function is always
      // read as a call.
      if (DateTimeLiteral(*factor)) return factor;
      if (const TSqlFunctionInfo* info = FindSqlFunction(Token().Text)) {
        FunctionCall(*factor, *info);
        return factor;
      }
      ColumnReference(*factor);
      return factor;
    }
    // A reference token is always read as a column, even when its text names a function.
    case sqltReference:
      ColumnReference(*factor);
      return factor;
    default:
      FScanner.Unexpected(DisplayName(sqltIdentifier));
  }
}

void TSqlParser::Literal(TVxbSimpleFactor& factor) {
  factor.FType = sftLiteral;
  // The token's own text is kept for every literal kind, alongside the converted value.
  factor.FColumnNameOrLiteral = Token().Text;
  TVxbSqlLiteral& literal = factor.FLiteralValue;
  switch (Token().Type) {
    case sqltTrue:
    case sqltFalse:
      literal.Kind = tlkBoolean;
      literal.BooleanValue = Is(sqltTrue);
      break;
    case sqltNull:
      literal.Kind = tlkNull;
      break;
    case sqltNumber:
      NumberLiteral(factor);
      break;
    default:
      StringLiteral(factor);
      break;
  }
  FScanner.Next();
}

void TSqlParser::StringLiteral(TVxbSimpleFactor& factor) {
  const std::u16string& text = Token().Text;
  bool wide = false;
  if (FOptions.CodePage != nullptr) {
    // A text is wide when the code page cannot carry it unchanged from wide characters and back.
    // Without a code page, any character above 0xFF makes it wide. Example: without a code page
    // "é" (0xE9) stays a plain string, but "€" (0x20AC) becomes wide.
    wide = FOptions.CodePage->ToWide(FOptions.CodePage->FromWide(text)) != text;
  } else {
    for (const char16_t c : text) wide = wide || c > 0xFF;
  }
  factor.FLiteralValue.Kind = wide ? tlkWideString : tlkString;
}

void TSqlParser::NumberLiteral(TVxbSimpleFactor& factor) {
  std::u16string text = Token().Text;
  const int32_t position = Token().Position;
  // The local separator is turned into "." before the dots are counted, so with "," as the
  // separator, "3,5" is read as 3.5.
  if (FOptions.AllowLocalFormats && FOptions.LocalDecimalSeparator != u'.') {
    for (char16_t& c : text) {
      if (c == FOptions.LocalDecimalSeparator) c = u'.';
    }
  }
  TVxbSqlLiteral& literal = factor.FLiteralValue;
  size_t dots = 0;
  for (const char16_t c : text) dots += c == u'.' ? 1 : 0;
  // The checks run in this order: "_" means a timestamp, exactly two dots a date, ":" a time, and
  // three or more dots an error. Only after all of them is the text taken as a number.
  if (text.find(u'_') != std::u16string::npos) {
    const auto stamp = types::TimeStampFromText(text);
    if (!stamp) FScanner.Fail(errors::vxbErrInvalidTimeStamp, position, Token().Text);
    literal.Kind = tlkTimeStamp;
    literal.TimeStampValue = *stamp;
    return;
  }
  if (dots == 2) {
    const auto date = types::DateFromText(text);
    if (!date) FScanner.Fail(errors::vxbErrInvalidTimeStamp, position, Token().Text);
    literal.Kind = tlkDate;
    literal.DateValue = *date;
    return;
  }
  if (text.find(u':') != std::u16string::npos) {
    const auto time = types::TimeFromText(text);
    if (!time) FScanner.Fail(errors::vxbErrInvalidTimeStamp, position, Token().Text);
    literal.Kind = tlkTime;
    literal.TimeValue = *time;
    return;
  }
  if (dots >= 3) FScanner.Fail(errors::vxbErrExpressionNotComplete, position, Token().Text);
  // What is left holds only ASCII digits, ".", "e", "E", "+" and "-".
  std::string ascii(text.begin(), text.end());
  const char* begin = ascii.data();
  const char* end = ascii.data() + ascii.size();
  int64_t integer = 0;
  // The integer reading must consume the whole text. "1e3", "2.5" and integers beyond the int64
  // range fail here and are tried as doubles, so "1e3" becomes the float 1000.
  if (const auto read = std::from_chars(begin, end, integer); read.ec == std::errc() && read.ptr == end) {
    literal.Kind = tlkInteger;
    literal.IntegerValue = integer;
    return;
  }
  double real = 0;
  if (const auto read = std::from_chars(begin, end, real); read.ec == std::errc() && read.ptr == end) {
    literal.Kind = tlkFloat;
    literal.FloatValue = real;
    return;
  }
  FScanner.Fail(errors::vxbErrNotANumber, position, Token().Text);
}

bool TSqlParser::DateTimeLiteral(TVxbSimpleFactor& factor) {
  const std::u16string_view keyword = Token().Text;
  const bool isDate = fs::EqualsIgnoringAsciiCase(keyword, u"DATE");
  const bool isTime = fs::EqualsIgnoringAsciiCase(keyword, u"TIME");
  // Any other identifier is left untouched for the function and column lookups.
  if (!isDate && !isTime && !fs::EqualsIgnoringAsciiCase(keyword, u"TIMESTAMP")) return false;
  const TSqlScanner::TMark mark = FScanner.Mark();
  FScanner.Next();
  // Without a string after the keyword, the scanner goes back, so the keyword itself is read as a
  // function or column name.
  if (!Is(sqltString)) {
    FScanner.Reset(mark);
    return false;
  }
  const std::u16string& text = Token().Text;
  TVxbSqlLiteral& literal = factor.FLiteralValue;
  factor.FType = sftLiteral;
  factor.FColumnNameOrLiteral = text;
  if (isDate) {
    const auto date = types::DateFromText(text);
    if (!date) FScanner.Fail(errors::vxbErrInvalidTimeStamp, Token().Position, text);
    literal.Kind = tlkDate;
    literal.DateValue = *date;
  } else if (isTime) {
    const auto time = types::TimeFromText(text);
    if (!time) FScanner.Fail(errors::vxbErrInvalidTimeStamp, Token().Position, text);
    literal.Kind = tlkTime;
    literal.TimeValue = *time;
  } else {
    const auto stamp = types::TimeStampFromText(text);
    if (!stamp) FScanner.Fail(errors::vxbErrInvalidTimeStamp, Token().Position, text);
    literal.Kind = tlkTimeStamp;
    literal.TimeStampValue = *stamp;
  }
  FScanner.Next();
  return true;
}

void TSqlParser::FunctionCall(TVxbSimpleFactor& factor, const TSqlFunctionInfo& info) {
  factor.FType = sftFunction;
  factor.FSqlFunction = std::make_unique<TVxbSqlFunctionCall>();
  TVxbSqlFunctionCall& call = *factor.FSqlFunction;
  call.Name = Token().Text;
  FScanner.Next();
  // A function that takes no arguments ends at its name, and any "(" after it is left to the
  // caller.
  if (info.MaxArguments == 0) return;
  // Data functions always need "(". Standard functions written without one get an empty argument
  // list.
  if (info.IsDataFunction) {
    Expect(sqltOpenParenthesis);
  } else {
    // A standard function without "(" takes no arguments.
    if (!Is(sqltOpenParenthesis)) return;
    FScanner.Next();
  }
  if (info.Form == sffPlain) {
    PlainArguments(call, info.MinArguments, info.MaxArguments);
  } else {
    SpecialArguments(call, info);
  }
}

void TSqlParser::PlainArguments(TVxbSqlFunctionCall& call, int minArguments, int maxArguments) {
  for (;;) {
    call.Arguments.push_back(Expression());
    const int given = static_cast<int>(call.Arguments.size());
    // A comma once the maximum is reached is reported as a missing ")", and a ")" before the
    // minimum as a missing ",". Example: STR takes 1 to 6 arguments, so a sixth comma fails.
    if (Is(sqltComma)) {
      if (given >= maxArguments) FScanner.Unexpected(DisplayName(sqltCloseParenthesis));
      FScanner.Next();
      continue;
    }
    if (given < minArguments) FScanner.Unexpected(DisplayName(sqltComma));
    Expect(sqltCloseParenthesis);
    return;
  }
}

void TSqlParser::SpecialArguments(TVxbSqlFunctionCall& call, const TSqlFunctionInfo& info) {
  switch (info.Form) {
    case sffCount:
      // "COUNT(*)" is kept as the word "*" with no argument; any other COUNT takes exactly one
      // expression.
      if (Is(sqltAsterisk)) {
        call.Word = u"*";
        FScanner.Next();
        Expect(sqltCloseParenthesis);
        return;
      }
      PlainArguments(call, 1, 1);
      return;
    case sffCast: {
      call.Arguments.push_back(Expression());
      Expect(sqltAs);
      if (!Is(sqltIdentifier)) FScanner.Unexpected(DisplayName(sqltDataType));
      // The type name is upper-cased and any length or precision is appended, so "cast(x as
      // numeric(10, 2))" stores "NUMERIC(10,2)".
      call.Word = fs::UpperAsciiCase(Token().Text);
      FScanner.Next();
      if (Is(sqltOpenParenthesis)) {
        // A length, or precision and scale.
        call.Word += u"(";
        FScanner.Next();
        if (!Is(sqltNumber)) FScanner.Unexpected(DisplayName(sqltNumber));
        call.Word += Token().Text;
        FScanner.Next();
        if (Is(sqltComma)) {
          FScanner.Next();
          if (!Is(sqltNumber)) FScanner.Unexpected(DisplayName(sqltNumber));
          call.Word += u"," + Token().Text;
          FScanner.Next();
        }
        Expect(sqltCloseParenthesis);
        call.Word += u")";
      }
      Expect(sqltCloseParenthesis);
      return;
    }
    case sffExtract: {
      if (!Is(sqltIdentifier)) FScanner.Unexpected(DisplayName(sqltIdentifier));
      const std::u16string field = fs::UpperAsciiCase(Token().Text);
      bool known = false;
      for (const std::u16string_view name : kExtractFields) known = known || name == field;
      // An unknown field is reported as an unknown identifier at its own position.
      if (!known) FScanner.Fail(errors::vxbErrUnknownIdentifier, Token().Position, Token().Text);
      call.Word = field;
      FScanner.Next();
      Expect(sqltFrom);
      call.Arguments.push_back(Expression());
      Expect(sqltCloseParenthesis);
      return;
    }
    case sffSubstring:
      // "SUBSTRING(s FROM start [FOR length])" gives two or three arguments, in that order.
      call.Arguments.push_back(Expression());
      Expect(sqltFrom);
      call.Arguments.push_back(Expression());
      if (Is(sqltFor)) {
        FScanner.Next();
        call.Arguments.push_back(Expression());
      }
      Expect(sqltCloseParenthesis);
      return;
    case sffTrim:
      // Without LEADING, TRAILING or BOTH, the defaults are BOTH and a blank. A trim character can
      // only be given after one of these words.
      call.Word = u"BOTH";
      call.TrimCharacter = u" ";
      if (Is(sqltLeading) || Is(sqltTrailing) || Is(sqltBoth)) {
        call.Word = fs::UpperAsciiCase(Token().Text);
        FScanner.Next();
        if (Is(sqltString)) {
          call.TrimCharacter = Token().Text;
          FScanner.Next();
        }
        Expect(sqltFrom);
      }
      call.Arguments.push_back(Expression());
      Expect(sqltCloseParenthesis);
      return;
    case sffCurrentRecordId:
      // The argument is a single name token, not an expression.
      if (!Is(sqltIdentifier) && !Is(sqltReference)) {
        FScanner.Fail(errors::vxbErrSyntax, Token().Position, u"Argument to CurrentRecordId must be a table name literal");
      }
      // A table named as in a column reference: its file name without ".dat".
      call.Word = TableNameOf(Token().Text);
      FScanner.Next();
      Expect(sqltCloseParenthesis);
      return;
    case sffPlain:
      PlainArguments(call, info.MinArguments, info.MaxArguments);
      return;
  }
}

void TSqlParser::ColumnReference(TVxbSimpleFactor& factor) {
  factor.FType = sftColumn;
  std::u16string name = Token().Text;
  FScanner.Next();
  if (Is(sqltDot)) {
    FScanner.Next();
    if (!Is(sqltIdentifier) && !Is(sqltReference)) FScanner.Unexpected(DisplayName(sqltIdentifier));
    // Only the part before the dot goes through TableNameOf, so a table written as a path with
    // ".dat" becomes its bare file name. The column part is kept as written, and a name without a
    // dot stays as it is.
    name = TableNameOf(name) + u"." + Token().Text;
    FScanner.Next();
  }
  factor.FColumnNameOrLiteral = std::move(name);
}

}  // namespace vexilo::cursor
