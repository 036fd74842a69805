/*
 * Rates the columns of one accessor by the comparisons that every matching record must meet,
 * scores each stored index by how well its leading key columns are rated, and picks the best one
 * or asks for a temporary one. RateColumns walks the top AND list with a TRater, which turns each
 * comparison of a column with a constant into a rating and key bounds. ChooseIndex measures every
 * candidate from IndexCandidatesOf against the score of a wished key of up to two columns.
 * DescribeChoice puts the result into words.
 */
#include "engine/cursor/condition/index_choice.h"

#include "engine/index/index_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/cursor/accessor.h"
#include "engine/cursor/condition/condition_evaluation.h"
#include "engine/cursor/condition/condition_functions.h"
#include "engine/cursor/condition/condition_walk.h"
#include "engine/index/index_file.h"
#include "engine/types/string_type.h"
#include "fs/text.h"

namespace vexilo::cursor {

using types::TVxbDataType;
using types::TVxbDataValue;

namespace {

// With at most two columns, the wished score is at most 100 * 4 + 50 * 4 = 600.
constexpr int kMaxWishedColumns = 2;

// Whether the expression reads anything but constants (a function whose
// value changes from record to record is no constant).
bool HasColumn(const TVxbExpression& expression) {
  // Parameters and outer references count as well as columns: BoundOf computes a bound once, so
  // the other side must give one value for every record.
  return AnyFactor(expression, [](const TVxbSimpleFactor& factor) {
    return factor.FType == sftColumn || factor.FType == sftOuterReference || factor.FType == sftParameter ||
           (factor.FType == sftFunction && VariesFromRecordToRecord(*factor.FSqlFunction));
  });
}

// The column of `accessor` the expression is, without sign or operator.
int ColumnOf(const TVxbExpression& expression, const TVxbAccessor& accessor) {
  const TVxbSimpleFactor* factor = SoleFactor(expression);
  // A column of another accessor, or a column under a sign such as -Price, gives 0 and rates
  // nothing.
  if (!factor || factor->FType != sftColumn || factor->FAccessor != &accessor) return 0;
  return factor->FFieldNo;
}

std::shared_ptr<TVxbKeyBound> BoundOf(TVxbExpression& constant) {
  const TVxbOperand value = EvaluateExpression(constant);
  // A NULL constant gives no bound: the column is still rated, but that end of its range stays
  // open.
  if (IsNull(value)) return nullptr;
  auto bound = std::make_shared<TVxbKeyBound>();
  bound->Type = value.Type;
  // The bound keeps its own copy of the value, typed as the constant is, not as the column.
  value.Type->Assign(bound->Value, *value.Value, *value.Type);
  return bound;
}

// Used for NOT: NOT a < 5 becomes a >= 5. Every other operator, BETWEEN and LIKE among them, gives
// tcoNone, so the negated comparison rates nothing.
TVxbComparisonOperator Inverse(TVxbComparisonOperator op) {
  switch (op) {
    case tcoEqual: return tcoUnequal;
    case tcoUnequal: return tcoEqual;
    case tcoLess: return tcoGreaterOrEqual;
    case tcoGreaterOrEqual: return tcoLess;
    case tcoLessOrEqual: return tcoGreater;
    case tcoGreater: return tcoLessOrEqual;
    default: return tcoNone;
  }
}

// Used when the column stands on the right: 5 < a becomes a > 5; equality and the other operators
// stay as they are.
TVxbComparisonOperator Mirrored(TVxbComparisonOperator op) {
  switch (op) {
    case tcoLess: return tcoGreater;
    case tcoGreater: return tcoLess;
    case tcoLessOrEqual: return tcoGreaterOrEqual;
    case tcoGreaterOrEqual: return tcoLessOrEqual;
    default: return op;
  }
}

class TRater {
 public:
  explicit TRater(const TVxbAccessor& accessor) : FAccessor(accessor) {}

  void Condition(TVxbSearchCondition& condition) {
    // With an OR at this level, no single comparison holds for every matching record, so this
    // condition, or nested condition, rates nothing.
    if (condition.FSearchCondition) return;  // OR at this level
    for (TVxbBooleanTerm* term = condition.FBooleanTerm.get(); term; term = term->FBooleanTerm.get()) {
      TVxbBooleanFactor& factor = *term->FBooleanFactor;
      if (factor.FSearchCondition) {
        // A parenthesised AND list adds its comparisons to this one; under NOT it would not hold
        // for every record, so it is skipped.
        if (!factor.FIsNot) Condition(*factor.FSearchCondition);
        continue;
      }
      Factor(factor);
    }
  }

  std::vector<TVxbColumnRating> Ratings() {
    // Highest rating first; the sort is stable, so equal ratings keep the order of their
    // comparisons in the condition. FRatings is moved out, so a TRater yields its ratings only
    // once.
    std::stable_sort(FRatings.begin(), FRatings.end(),
                     [](const TVxbColumnRating& a, const TVxbColumnRating& b) { return a.Rating > b.Rating; });
    return std::move(FRatings);
  }

 private:
  void Factor(TVxbBooleanFactor& factor) {
    TVxbComparisonOperator op = factor.FComparisonOperator;
    if (factor.FIsNot) op = Inverse(op);
    // BETWEEN lo AND hi is rated as a >= lo and then a <= hi: the first Rate adds the lower bound
    // at 2, and the second finds that entry and completes it to 3 with both bounds.
    if (op == tcoBetween) {
      const int fieldNo = ColumnOf(*factor.FExpressionLeft, FAccessor);
      if (fieldNo == 0 || HasColumn(*factor.FExpressionRightEx) || HasColumn(*factor.FExpressionRight)) return;
      Rate(fieldNo, 2, BoundOf(*factor.FExpressionRightEx), nullptr);
      Rate(fieldNo, 2, nullptr, BoundOf(*factor.FExpressionRight));
      return;
    }
    // Without a right operand, or for a negated operator that has no inverse, nothing is rated.
    if (!factor.FExpressionRight || op == tcoNone) return;
    int fieldNo = ColumnOf(*factor.FExpressionLeft, FAccessor);
    TVxbExpression* constant = factor.FExpressionRight.get();
    // LIKE keeps its column on the left, because only its right side is a pattern; other
    // comparisons are turned round so that the column stands on the left.
    if (fieldNo == 0 && op != tcoLike) {
      fieldNo = ColumnOf(*factor.FExpressionRight, FAccessor);
      constant = factor.FExpressionLeft.get();
      op = Mirrored(op);
    }
    if (fieldNo == 0 || HasColumn(*constant)) return;
    // Equality rates 4, with one bound as both ends, a LIKE prefix 3, <= or >= 2, and < or > 1.
    switch (op) {
      case tcoEqual:
      case tcoEqualNull: {
        auto bound = BoundOf(*constant);
        Rate(fieldNo, 4, bound, bound);
        return;
      }
      case tcoLess: Rate(fieldNo, 1, nullptr, BoundOf(*constant)); return;
      case tcoLessOrEqual: Rate(fieldNo, 2, nullptr, BoundOf(*constant)); return;
      case tcoGreater: Rate(fieldNo, 1, BoundOf(*constant), nullptr); return;
      case tcoGreaterOrEqual: Rate(fieldNo, 2, BoundOf(*constant), nullptr); return;
      case tcoLike: LikePrefix(fieldNo, *constant, factor.FLikeEscapeChar); return;
      default: return;
    }
  }

  // LIKE 'prefix%...': the prefix (escapes removed) and its greatest
  // continuation.
  void LikePrefix(int fieldNo, TVxbExpression& constant, char16_t escape) {
    const TVxbOperand pattern = EvaluateExpression(constant);
    if (IsNull(pattern)) return;
    const std::u16string text = pattern.Type->GetWideString(*pattern.Value);
    // An empty pattern, or one starting with %, gives no prefix; one starting with _ stops the
    // loop at once and returns at the empty-prefix test below.
    if (text.empty() || text.front() == u'%') return;
    std::u16string prefix;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      // An escaped character is taken literally: 'ab!%c%' with escape ! gives the prefix ab%c. An
      // escape in the last position is kept as an ordinary character.
      if (escape != 0 && c == escape && i + 1 < text.size()) {
        prefix.push_back(text[++i]);
        continue;
      }
      if (c == u'%' || c == u'_') break;
      prefix.push_back(c);
    }
    const TVxbDataType* columnType = FAccessor.GetDataType(fieldNo);
    const auto* stringType = dynamic_cast<const types::TVxbStringType*>(TVxbDataType::GetVariableType(columnType));
    // Only a string column gets a prefix range.
    if (!stringType) return;
    // A contraction begun at the prefix's end ("dd" of "ddz" under
    // "Hungarian") puts some of the texts that begin with the prefix
    // elsewhere in the order: the range covers the beginning before it, and
    // the records in it are tested against the whole pattern as ever.
    prefix.resize(stringType->Collation().ContractionSafePrefix(prefix.data(), prefix.size()));
    if (prefix.empty()) return;
    // The bounds take a string type of the column's kind (wide or not), collation and level, so
    // that they compare in the column's order.
    const int16_t code = stringType->IsWide() ? types::vxbWideString : types::vxbString;
    const TVxbDataType* unbounded =
        TVxbDataType::GetStringType(code, true, 0, stringType->CollationName(), stringType->Level());
    auto lower = std::make_shared<TVxbKeyBound>();
    lower->Type = unbounded;
    unbounded->SetWideString(lower->Value, prefix.data(), prefix.size());
    auto upper = std::make_shared<TVxbKeyBound>();
    upper->Type = unbounded;
    unbounded->SetWideString(upper->Value, prefix.data(), prefix.size());
    // The upper bound is the prefix filled out to its greatest continuation, so every text that
    // begins with the prefix lies between the two bounds.
    static_cast<const types::TVxbStringType*>(unbounded)->GetMaximumFill(upper->Value);
    Rate(fieldNo, 3, lower, upper);
  }

  // There is one entry per column. An entry holding only one bound takes the missing other one
  // when the new comparison brings it, and becomes 3 whatever the new rating: a >= 1 AND a < 10
  // gives 3 with both ends. Otherwise a higher rating replaces the entry whole, and an equal or
  // lower one is dropped.
  void Rate(int fieldNo, int rating, std::shared_ptr<TVxbKeyBound> lower, std::shared_ptr<TVxbKeyBound> upper) {
    for (TVxbColumnRating& entry : FRatings) {
      if (entry.FieldNo != fieldNo) continue;
      const bool suppliesLower = !entry.Lower && entry.Upper && lower;
      const bool suppliesUpper = !entry.Upper && entry.Lower && upper;
      if (suppliesLower || suppliesUpper) {
        if (suppliesLower) entry.Lower = std::move(lower);
        if (suppliesUpper) entry.Upper = std::move(upper);
        entry.Rating = 3;
      } else if (rating > entry.Rating) {
        entry = TVxbColumnRating{fieldNo, rating, std::move(lower), std::move(upper)};
      }
      return;
    }
    FRatings.push_back(TVxbColumnRating{fieldNo, rating, std::move(lower), std::move(upper)});
  }

  const TVxbAccessor& FAccessor;
  std::vector<TVxbColumnRating> FRatings;
};

const TVxbColumnRating* RatingOf(const std::vector<TVxbColumnRating>& ratings, int fieldNo) {
  for (const TVxbColumnRating& rating : ratings) {
    if (rating.FieldNo == fieldNo) return &rating;
  }
  return nullptr;
}

// The index's score, and whether it is walked in reverse.
int Score(const std::vector<TVxbIndexKeyColumn>& keys, const std::vector<TVxbColumnRating>& ratings, bool& reverse) {
  // The direction follows the first key column.
  reverse = !keys.empty() && keys.front().Descending;
  int score = 0;
  int weight = 100;
  // Weights halve along the key (100, 50, 25), and the sum stops at the first unrated column. Keys
  // (A, B) with A rated 4 and B rated 3 score 400 + 150 = 550; if A is unrated, the score is 0.
  for (size_t i = 0; i < keys.size(); ++i) {
    // A descending column after an ascending first one makes the index score 0, whatever its
    // ratings.
    if (i > 0 && keys[i].Descending && !keys.front().Descending) return 0;
    const TVxbColumnRating* rating = RatingOf(ratings, keys[i].FieldNo);
    if (!rating) break;
    score += weight * rating->Rating;
    weight /= 2;
  }
  return score;
}

// Memo, wide memo, blob and relation columns are left out of the wished key.
bool Indexable(const TVxbDataType* type) {
  if (!type) return false;
  const int16_t code = type->ColumnType();
  return code != types::vxbMemo && code != types::vxbWideMemo && code != types::vxbBlob &&
         code != types::vxbRelation;
}

std::u16string BoundText(const std::shared_ptr<TVxbKeyBound>& bound, const char16_t* missing) {
  // A missing bound is named by the caller's text, such as "the first", unquoted.
  if (!bound) return missing;
  std::u16string text = bound->Type->ConvertToString(bound->Value);
  // A prefix's greatest continuation ends in a character 0.
  while (!text.empty() && text.back() == u'\0') {
    text.pop_back();
    text += u"\u2026";
  }
  return u"'" + text + u"'";
}

}  // namespace

std::vector<TVxbColumnRating> RateColumns(TVxbSearchCondition* condition, const TVxbAccessor& accessor) {
  TRater rater(accessor);
  if (condition) rater.Condition(*condition);
  return rater.Ratings();
}

std::vector<TVxbIndexCandidate> IndexCandidatesOf(const storage::TVxbRelation& relation) {
  std::vector<TVxbIndexCandidate> candidates;
  // Index numbers run from 0 to LastIndexNo and may have gaps; calculated indexes are left out.
  for (int indexNo = 0; indexNo <= relation.LastIndexNo(); ++indexNo) {
    const index::TVxbIndexFile* file = relation.GetIndexFile(indexNo);
    if (file == nullptr) continue;
    const index::TVxbSortDef& def = file->GetIndexDefinition();
    if (def.IsCalculated) continue;
    TVxbIndexCandidate candidate{indexNo, def.Name, {}};
    for (const index::TVxbSortItem& item : def.Items) candidate.Keys.push_back({item.ColumnNo, item.Descending});
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

TVxbIndexChoice ChooseIndex(TVxbSearchCondition* condition, const TVxbAccessor& accessor,
                            const std::vector<TVxbIndexCandidate>& indexes, bool autoCreateIndexes) {
  TVxbIndexChoice choice;
  const std::vector<TVxbColumnRating> ratings = RateColumns(condition, accessor);
  std::vector<TVxbIndexKeyColumn> wished;
  for (const TVxbColumnRating& rating : ratings) {
    // Columns are taken in rating order, skipping those that cannot be indexed, until two are
    // wished; every wished column is ascending.
    if (static_cast<int>(wished.size()) == kMaxWishedColumns) break;
    if (!Indexable(accessor.GetDataType(rating.FieldNo))) continue;
    wished.push_back({static_cast<int16_t>(rating.FieldNo), false});
    choice.WishedKey.push_back(static_cast<int16_t>(rating.FieldNo));
  }
  bool reverse = false;
  choice.WishedScore = Score(wished, ratings, reverse);
  // An index must score more than half the wished score. With a wished 550, an index on A alone
  // (400) passes the bar of 275; on a tie, the first index keeps its place.
  const int bar = choice.WishedScore / 2;
  const TVxbIndexCandidate* best = nullptr;
  int bestScore = bar;
  for (const TVxbIndexCandidate& index : indexes) {
    bool indexReverse = false;
    const int score = Score(index.Keys, ratings, indexReverse);
    if (score > bestScore) {
      best = &index;
      bestScore = score;
      reverse = indexReverse;
    }
  }
  if (!best) {
    // A WishedScore of 0 means no indexable column was rated, so no temporary index is asked for,
    // even with autoCreateIndexes.
    choice.WantsTemporaryIndex = autoCreateIndexes && choice.WishedScore >= 1;
    return choice;
  }
  choice.IndexNo = best->IndexNo;
  choice.IndexName = best->Name;
  choice.Score = bestScore;
  choice.Reverse = reverse;
  // Bounds are given for each key column of the index, in key order. An unrated column gets rating
  // 0 and no bounds, and a descending column swaps its bounds to follow the index's order.
  for (const TVxbIndexKeyColumn& key : best->Keys) {
    const TVxbColumnRating* rating = RatingOf(ratings, key.FieldNo);
    TVxbColumnRating bounds = rating ? *rating : TVxbColumnRating{key.FieldNo, 0, nullptr, nullptr};
    if (key.Descending) std::swap(bounds.Lower, bounds.Upper);
    choice.KeyBounds.push_back(std::move(bounds));
  }
  return choice;
}

std::u16string DescribeChoice(const TVxbIndexChoice& choice, const TVxbAccessor& accessor) {
  const auto columnName = [&](int fieldNo) {
    const auto* column = accessor.Relation().ColumnDefs().GetColumnDef(fieldNo);
    return column ? column->Name() : std::u16string(u"?");
  };
  if (choice.IndexNo == TVxbIndexChoice::kNoIndex) {
    if (!choice.WantsTemporaryIndex) return u"no index: every record";
    std::u16string text = u"a temporary index on ";
    for (size_t i = 0; i < choice.WishedKey.size(); ++i) text += (i > 0 ? u", " : u"") + columnName(choice.WishedKey[i]);
    return text;
  }
  // The text reads, for example, "index ByName (score 300 of 550), in reverse: Name from 'Sm' to
  // 'Sm…'".
  std::u16string text = u"index " + choice.IndexName + u" (score " + fs::u16(std::to_string(choice.Score)) +
                        u" of " + fs::u16(std::to_string(choice.WishedScore)) + u")";
  if (choice.Reverse) text += u", in reverse";
  const char16_t* separator = u": ";
  for (const TVxbColumnRating& bounds : choice.KeyBounds) {
    // The description stops at the first unrated key column, where the scoring also stopped.
    if (bounds.Rating == 0) break;
    text += separator + columnName(bounds.FieldNo) + u" from " + BoundText(bounds.Lower, u"the first") + u" to " +
            BoundText(bounds.Upper, u"the last");
    separator = u", ";
  }
  return text;
}

}  // namespace vexilo::cursor
