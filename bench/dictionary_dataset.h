// The dataset components as the main window makes them, on the dictionary's
// directory: the database component, the table on one of its indexes, the
// data source and a grid's data link that buffers as many records as the
// grid shows rows. The benchmarks that go through the dataset layer build
// their workload on these; the table is closed before the components go.
#pragma once

#include <string>
#include <string_view>

#include "dataset/database.h"
#include "dataset/table.h"
#include "framework/core/data_link.h"
#include "framework/core/data_source.h"
#include "fs/text.h"

namespace vexilo::bench {

// A grid's link on the data source: `rows` buffered records.
class TGridLink : public framework::TDataLink {
 public:
  TGridLink(framework::TDataSource& source, int rows) {
    SetBufferCount(rows);
    SetDataSource(&source);
  }
};

// The components; `TLink` is the grid's link (a TGridLink or one that also
// reads its rows).
template <class TLink = TGridLink>
struct TDictionaryDataset {
  TDictionaryDataset(const std::string& dir, std::u16string_view indexName, int gridRows) : Grid(Source, gridRows) {
    Database.SetName(u"VxbDatabase1");
    Database.SetDatabaseName(u"VxbDatabase1");
    Database.SetDatabaseType(dataset::TVxbDatabaseType::dbtDirectory);
    Database.SetIndexPageSize(4096);
    Database.SetBlobBlockSize(512);
    Database.SetLocation(fs::u16(dir));
    Table.SetName(u"Table1");
    Table.SetDatabaseName(u"VxbDatabase1");
    Table.SetTableName(u"Eng_hun");
    Table.SetIndexName(std::u16string(indexName));
  }
  ~TDictionaryDataset() { Table.Close(); }
  TDictionaryDataset(const TDictionaryDataset&) = delete;
  TDictionaryDataset& operator=(const TDictionaryDataset&) = delete;

  int Owner = 0;  // what the components belong to, as a window
  dataset::TVxbDatabase Database{&Owner};
  dataset::TVxbTable Table{&Owner};
  framework::TDataSource Source{&Table};
  TLink Grid;
};

}  // namespace vexilo::bench
