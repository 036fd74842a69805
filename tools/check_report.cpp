#include "tools/check_report.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/types/column_type.h"
#include "fs/text.h"
#include "tools/progress_bar.h"

namespace vexilo::tools {

namespace {

// A fresh directory under the system's temporary directory, removed with
// its contents when the object goes.
class TScratchDirectory {
 public:
  TScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxbtool-check-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a temporary directory in " +
                               std::filesystem::temp_directory_path().string());
    FPath = pattern;
  }
  ~TScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TScratchDirectory(const TScratchDirectory&) = delete;
  TScratchDirectory& operator=(const TScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// Creates the report table in `directory`: TableName, ObjectType,
// ObjectName, Severity, Description.
storage::TVxbBaseTable& CreateReport(TToolSession& session, const std::filesystem::path& directory) {
  storage::TVxbBaseTable& report = session.NewTable(directory / "Report.vxbt");
  report.SetTemporary(true);
  session.Check(report.AddColumn(storage::SimpleColumn(u"TableName", types::vxbWideString, 128)));
  session.Check(report.AddColumn(storage::SimpleColumn(u"ObjectType", types::vxbByte)));
  session.Check(report.AddColumn(storage::SimpleColumn(u"ObjectName", types::vxbWideString, 128)));
  session.Check(report.AddColumn(storage::SimpleColumn(u"Severity", types::vxbByte)));
  session.Check(report.AddColumn(storage::SimpleColumn(u"Description", types::vxbWideString, 250)));
  session.Check(report.NewFile({}, {}, {}));
  session.Check(report.Setup(false));
  return report;
}

}  // namespace

std::vector<TCheckFinding> CheckTable(TToolSession& session, storage::TVxbBaseTable& table, const char* label) {
  TScratchDirectory scratch;
  storage::TVxbBaseTable& report = CreateReport(session, scratch.Path());
  {
    TProgressBar bar(label);
    session.Check(table.Check(report, [&](int64_t done, int64_t total) {
      bar.Update(done, total);
      return 0;
    }));
  }
  std::vector<TCheckFinding> findings;
  std::vector<uint8_t> record(static_cast<size_t>(report.GetRecordSize()));
  const int32_t count = report.GetRecordCount();
  for (int32_t recNo = 1; recNo <= count; ++recNo) {
    session.Check(report.ReadRecord(recNo, record.data()));
    TCheckFinding finding;
    report.GetWideString(record.data(), 1, finding.TableName);
    report.GetInteger(record.data(), 2, finding.ObjectType);
    report.GetWideString(record.data(), 3, finding.ObjectName);
    report.GetInteger(record.data(), 4, finding.Severity);
    report.GetWideString(record.data(), 5, finding.Description);
    findings.push_back(std::move(finding));
  }
  session.CloseTable(report);
  return findings;
}

std::string FindingLine(const TCheckFinding& finding) {
  return fs::u8(finding.TableName) + "\t" + std::to_string(finding.ObjectType) + "\t" + fs::u8(finding.ObjectName) +
         "\t" + std::to_string(finding.Severity) + "\t" + fs::u8(finding.Description);
}

}  // namespace vexilo::tools
