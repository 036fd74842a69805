// The first glances a B+ tree keeps for the separators of its inner pages:
// searches that decide by them land where the comparison alone lands, also
// after another index object on the same file (through the shared page
// cache, without any notice to this one) has split, merged and refilled
// those pages; a page whose bytes changed starts over with no glances, and
// an unchanged one keeps those worked out.
#include <algorithm>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/index/bplus_test_support.h"

namespace vexilo::index::testing {
namespace {

class SeparatorPrefixes : public BPlusFixture {
 protected:
  // Words that collide under "Hungarian": case and accent variants, double
  // letters, shared beginnings.
  std::u16string Word(std::mt19937& rng) {
    static const std::u16string kPieces[] = {u"a", u"A", u"á", u"b", u"c", u"cs", u"Cs", u"d", u"dz", u"dzs",
                                             u"e", u"é", u"o", u"ö", u"ő", u"s", u"sz", u"z", u"zs", u" "};
    std::u16string word;
    const size_t length = 1 + rng() % 10;
    while (word.size() < length) word += kPieces[rng() % std::size(kPieces)];
    word.resize(length);
    return word;
  }

  ModelEntry Make(const TVxbIndexFile& index, const StringValue& value, int32_t record) {
    const size_t size = MakeEntry(index, column, value, record, *e);
    return {std::vector<uint8_t>(e->Key, e->Key + size - 4), record};
  }
  size_t Fill(const ModelEntry& entry) {
    e->DateiVerweis = entry.record;
    std::memcpy(e->Key, entry.key.data(), entry.key.size());
    return 4 + entry.key.size();
  }

  // Where a search for `probe` lands: the entry found, or none.
  std::optional<ModelEntry> Search(TVxbIndexFile& index, const ModelEntry& probe) {
    Fill(probe);
    const int16_t r = index.Suche_Index(*e);
    EXPECT_TRUE(r == 0 || r == 1) << r;
    if (r != 0) return std::nullopt;
    return ModelEntry{std::vector<uint8_t>(e->Key, e->Key + KeyLength(index, *e)), e->DateiVerweis};
  }

  // Every probe lands where a search by the comparison alone (`plain`)
  // lands, and, for texts, on the model's first entry not less than it.
  // (A prefix bound is left to the first check: under "Hungarian" the
  // texts beginning with "dd" are no block of the order, since "ddz"
  // sorts as "dzdz", so no ordered set can place such a bound.)
  void ExpectSearchesAgree(TVxbIndexFile& index, TVxbIndexFile& plain, const std::vector<ModelEntry>& probes) {
    for (const ModelEntry& probe : probes) {
      const std::optional<ModelEntry> found = Search(index, probe);
      EXPECT_EQ(found, Search(plain, probe));
      if (IsBound(probe)) continue;
      const auto expected = model.lower_bound(probe);
      if (expected == model.end()) {
        EXPECT_EQ(found, std::nullopt);
      } else {
        EXPECT_EQ(found, *expected);
      }
    }
  }
  static bool IsBound(const ModelEntry& probe) {
    const size_t n = probe.key.size();
    return n >= 5 && probe.key[n - 1] == 0 && probe.key[n - 2] == 0;
  }

  StringColumn column{types::vxbWideString, 24, true, u"Hungarian"};
  std::unique_ptr<TVxbLongIndexInfo> e = std::make_unique<TVxbLongIndexInfo>();
  types::TVxbKeyLayout layout;
  std::set<ModelEntry, ModelLess> model{ModelLess{&layout}};
};

TEST_F(SeparatorPrefixes, SearchesAgreeWithTheComparisonWhileAnotherIndexObjectChangesThePages) {
  std::mt19937 rng(20261213u);
  auto writer = NewStringIndex("glance", column, 256);
  layout = writer->GetKeyLayout();
  std::vector<ModelEntry> entries;
  for (int32_t record = 1; record <= 400; ++record) {
    entries.push_back(Make(*writer, Word(rng), record));
    ASSERT_EQ(writer->Add_Index(*e, Fill(entries.back())), 0);
    model.insert(entries.back());
  }
  ASSERT_EQ(writer->Flush(), 0);

  auto reader = MakeStringIndex("glance", column);
  ASSERT_EQ(reader->Open(), 0);
  ASSERT_GE(Tree(*reader).GetHeight(), 3);
  const TVxbSeparatorPrefixes* kept = Tree(*reader).SeparatorPrefixes();
  ASSERT_NE(kept, nullptr);
  // A third object on the file searches by the comparison alone.
  auto plain = MakeStringIndex("glance", column);
  ASSERT_EQ(plain->Open(), 0);
  Tree(*plain).SetKeyOrderPrefix(nullptr);

  // Probes: every entry, the first entry of each key (record 0), prefix
  // bounds (a text ending with the character 0: every text beginning with
  // the rest), accent and case variants, the null and the empty text.
  const auto probes = [&] {
    std::vector<ModelEntry> out;
    for (const ModelEntry& entry : entries) out.push_back(entry);
    std::mt19937 probeRng(7u);
    for (int i = 0; i < 150; ++i) {
      const std::u16string word = Word(probeRng);
      out.push_back(Make(*reader, word, 0));
      out.push_back(Make(*reader, word.substr(0, 1 + probeRng() % word.size()) + u'\0', 0));
    }
    out.push_back(Make(*reader, std::nullopt, 0));
    out.push_back(Make(*reader, std::u16string(), 0));
    out.push_back(Make(*reader, std::u16string(u"\0", 1), 0));
    return out;
  };
  ExpectSearchesAgree(*reader, *plain, probes());
  const int64_t firstRenewals = kept->Renewals();
  EXPECT_GT(kept->PageCount(), 0u);

  // Searching again finds every inner page as it was.
  ExpectSearchesAgree(*reader, *plain, probes());
  EXPECT_EQ(kept->Renewals(), firstRenewals);

  // The writer splits and merges the inner pages the reader knows; the
  // reader hears nothing of it but reads the pages through the same cache.
  for (int round = 0; round < 3; ++round) {
    for (int32_t i = 0; i < 300; ++i) {
      entries.push_back(Make(*writer, Word(rng), 1000 + round * 1000 + i));
      ASSERT_EQ(writer->Add_Index(*e, Fill(entries.back())), 0);
      model.insert(entries.back());
    }
    std::shuffle(entries.begin(), entries.end(), rng);
    for (int i = 0; i < 250; ++i) {
      Fill(entries.back());
      ASSERT_EQ(writer->Loesche_Index(*e), 0);
      model.erase(entries.back());
      entries.pop_back();
    }
    ASSERT_EQ(writer->Flush(), 0);
    const int64_t before = kept->Renewals();
    ExpectSearchesAgree(*reader, *plain, probes());
    EXPECT_GT(kept->Renewals(), before) << "round " << round;
  }
  EXPECT_TRUE(Errors.empty());
}

// A collation without sort keys gives no first glances, and nothing is kept.
TEST_F(SeparatorPrefixes, IndexesWithoutFirstGlancesKeepNothing) {
  StringColumn engineColumn{types::vxbWideString, 24, true};
  auto index = NewStringIndex("plain", engineColumn, 256);
  EXPECT_EQ(Tree(*index).SeparatorPrefixes(), nullptr);
}

}  // namespace
}  // namespace vexilo::index::testing
