/*
 * Turns an index specification text into a sort definition and checks any definition against the
 * table's columns. ParseIndexSpecification trims the text. A leading "(" makes it a calculated
 * expression that the columns resolve to a result type and size. Otherwise SplitItems cuts the
 * text into items, and ItemColumn strips each one down to a column name or number that the columns
 * resolve. The finished definition then goes through CheckIndexDefinition, and the caller's
 * definition is replaced only when that passes. Every failure goes to the caller's reporter and
 * comes back as the negated error code.
 */
#include "engine/index/index_spec.h"

#include <string>
#include <vector>

#include "engine/errors/error_codes.h"
#include "engine/types/column_type.h"

namespace vexilo::index {

namespace {

using errors::vxbErrIndexDataTooLarge;
using errors::vxbErrLevelFeature;

// Below level 6 a calculated key has this size whatever the expression yields. Parse and check
// both apply it, so a parsed definition passes the check's size comparison.
constexpr int32_t kCalculatedKeySizeBelowLevel6 = 256;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Only the blanks IsBlank accepts (space, tab, CR, LF) are cut; other whitespace stays.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// False for an empty text, so "Name:" with nothing after the colon is not taken as a size. Only
// ASCII digits count.
bool IsDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// The items of a specification: split at commas outside brackets and quotes.
std::vector<std::u16string_view> SplitItems(std::u16string_view text) {
  std::vector<std::u16string_view> items;
  int depth = 0;
  char16_t quote = 0;
  size_t start = 0;
  // Inside quotes only the same quote ends them. A closer at depth 0 is ignored, and bracket kinds
  // are not matched. So "Name, Sum(a,b), 'x,y'" gives three items: "Name", "Sum(a,b)" and "'x,y'".
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if ((c == u')' || c == u']' || c == u'}') && depth > 0) {
      --depth;
    } else if (c == u',' && depth == 0) {
      items.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last item is always pushed. A trailing comma therefore adds an empty item, and an empty
  // text gives one empty item, which parsing rejects as "Level 1".
  items.push_back(Trim(text.substr(start)));
  return items;
}

// Removes one pair of enclosing braces, brackets or quotes.
std::u16string_view Unwrap(std::u16string_view s) {
  // Only one pair comes off, and only when both ends are the same kind; "(x)" stays as it is.
  if (s.size() >= 2) {
    const char16_t open = s.front();
    const char16_t close = s.back();
    if ((open == u'{' && close == u'}') || (open == u'[' && close == u']') || (open == u'"' && close == u'"') ||
        (open == u'\'' && close == u'\'')) {
      return Trim(s.substr(1, s.size() - 2));
    }
  }
  return s;
}

std::u16string LevelArgument(size_t itemNo) {
  std::u16string text = u"Level ";
  for (char c : std::to_string(itemNo)) text += static_cast<char16_t>(c);
  return text;
}

// The column an item names, its sign, "$" and size taken off; `descending`
// tells whether it had a "-".
std::u16string_view ItemColumn(std::u16string_view part, bool& descending) {
  descending = false;
  // Signs and "$" may come in any order and repeat. "$-Name" and "-$Name" both give Name
  // descending, and "--Name" is still descending rather than toggled back.
  for (bool more = true; more && !part.empty();) {
    more = false;
    if (part.front() == u'-') {
      descending = true;
      part = Trim(part.substr(1));
      more = true;
    } else if (part.front() == u'$') {
      part = Trim(part.substr(1));
      more = true;
    }
  }
  // Only the last colon counts, and it is cut only when all digits follow it: "Name:10" gives
  // "Name" but "A:B" stays. The size must come after any brackets: "[Name]:10" gives "Name", but
  // "[Name:10]" gives "Name:10".
  const size_t colon = part.rfind(u':');
  if (colon != std::u16string_view::npos && IsDigits(Trim(part.substr(colon + 1)))) {
    part = Trim(part.substr(0, colon));
  }
  return Unwrap(part);
}

bool IsIndexable(int16_t type) {
  return type != types::vxbMemo && type != types::vxbBlob && type != types::vxbRelation && type != types::vxbWideMemo;
}

bool IsStringType(int16_t type) { return type == types::vxbString || type == types::vxbWideString; }

int16_t Report(const TVxbErrorReporter& report, int16_t code, std::initializer_list<fs::FormatArg> args) {
  return ReportIndexError(report, nullptr, code, args);
}

}  // namespace

int16_t CheckIndexDefinition(const TVxbSortDef& def, int16_t level, const TVxbIndexColumns& columns,
                             const TVxbErrorReporter& report) {
  // The definition's own text, or one rebuilt from its items, is the argument of most errors.
  const std::u16string indexText = def.Source.empty() ? def.SpecificationText(&columns) : def.Source;
  if (def.IsCalculated) {
    int16_t type = 0;
    int32_t size = 0;
    // The expression is resolved again. If its columns have changed so the type or size no longer
    // equals the recorded result, the definition is invalid.
    if (!columns.ResolveCalculation(def.Source, type, size)) {
      return Report(report, errors::vxbErrInvalidIndexSpecification, {indexText});
    }
    if (level < 6) size = kCalculatedKeySizeBelowLevel6;
    if (type != def.ResultType || size != def.ResultSize || size <= 0) {
      return Report(report, errors::vxbErrInvalidIndexSpecification, {indexText});
    }
  } else {
    if (def.Items.empty()) return Report(report, errors::vxbErrInvalidIndexSpecification, {indexText});
    for (size_t i = 0; i < def.Items.size(); ++i) {
      const TVxbSortItem& item = def.Items[i];
      TVxbIndexColumn column;
      // An unknown column is reported by its 1-based position ("Level n") rather than by the text.
      if (!columns.GetColumn(item.ColumnNo, column)) {
        return Report(report, errors::vxbErrInvalidIndexSpecification, {LevelArgument(i + 1)});
      }
      // A linked-id item may differ from its column's type but must be exactly 4 bytes.
      const bool linkedId = item.TypeCode == types::vxbLinkKey;
      if (item.TypeCode != column.TypeCode && !linkedId) {
        return Report(report, errors::vxbErrInvalidIndexSpecification, {indexText});
      }
      if (!IsIndexable(column.TypeCode)) return Report(report, errors::vxbErrInvalidIndexSpecification, {indexText});
      bool sizeOk;
      // A string item may index a prefix of its column (1 to the column size). Every other item
      // must match the column size exactly.
      if (linkedId) sizeOk = item.Size == 4;
      else if (IsStringType(item.TypeCode)) sizeOk = item.Size > 0 && item.Size <= column.Size;
      else sizeOk = item.Size == column.Size;
      if (!sizeOk) return Report(report, errors::vxbErrInvalidIndexSpecification, {indexText});
    }
    // Checked after the items, so a bad item is reported before a level-count error.
    if (static_cast<int>(def.Items.size()) > TVxbSortDef::MaxLevelCount(level)) {
      return Report(report, errors::vxbErrTooManyIndexLevels, {});
    }
  }
  if (def.EntrySize() > TVxbSortDef::MaxEntrySize(level)) return Report(report, vxbErrIndexDataTooLarge, {indexText});
  if (def.IsVarSize && level < 6) return Report(report, vxbErrLevelFeature, {def.Name, u"Variable size"});
  return 0;
}

std::vector<std::u16string> IndexSpecificationColumns(std::u16string_view specification) {
  std::vector<std::u16string> names;
  const std::u16string_view text = Trim(specification);
  // A calculated specification names no columns.
  if (!text.empty() && text.front() == u'(') return names;
  for (const std::u16string_view part : SplitItems(text)) {
    bool descending = false;
    names.emplace_back(ItemColumn(part, descending));
  }
  return names;
}

int16_t ParseIndexSpecification(std::u16string_view specification, std::u16string_view indexName,
                                int16_t level, const TVxbIndexColumns& columns, TVxbSortDef& def,
                                const TVxbErrorReporter& report) {
  // The result is built in a local, so `def` stays unchanged on any failure.
  TVxbSortDef result;
  result.Name = std::u16string(indexName);
  const std::u16string_view text = Trim(specification);
  result.Source = std::u16string(text);
  if (!text.empty() && text.front() == u'(') {
    int16_t type = 0;
    int32_t size = 0;
    if (!columns.ResolveCalculation(text, type, size)) {
      return Report(report, errors::vxbErrInvalidIndexSpecification, {result.Source});
    }
    result.IsCalculated = true;
    result.ResultType = type;
    result.ResultSize = level >= 6 ? size : kCalculatedKeySizeBelowLevel6;
    result.IsVarSize = level >= 6 && IsStringType(type);
  } else {
    const std::vector<std::u16string_view> parts = SplitItems(text);
    for (size_t i = 0; i < parts.size(); ++i) {
      TVxbSortItem item;
      const std::u16string_view part = ItemColumn(parts[i], item.Descending);
      // A name lookup comes first; only when it finds nothing is the text read as a number of at
      // most 5 digits. With no column named "3", the item "3" means column 3.
      int number = part.empty() ? 0 : columns.FindColumn(part);
      if (number == 0 && IsDigits(part) && part.size() <= 5) {
        number = 0;
        for (char16_t c : part) number = number * 10 + (c - u'0');
      }
      TVxbIndexColumn column;
      if (number <= 0 || !columns.GetColumn(number, column)) {
        return Report(report, errors::vxbErrInvalidIndexSpecification, {LevelArgument(i + 1)});
      }
      item.ColumnNo = column.Number > 0 ? column.Number : static_cast<int16_t>(number);
      item.TypeCode = column.TypeCode;
      // The full column size is always taken, so parsed string items never index a prefix.
      item.Size = column.Size;
      result.Items.push_back(item);
    }
    result.IsVarSize = level >= 6 && result.HasStringItems();
  }
  // Errors are reported inside the check and only passed on here.
  if (const int16_t check = CheckIndexDefinition(result, level, columns, report); check < 0) return check;
  def = std::move(result);
  return 0;
}

}  // namespace vexilo::index
