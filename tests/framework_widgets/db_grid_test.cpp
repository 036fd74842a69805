// The grid: it reads only the rows it shows, shows the current record, moves
// the dataset with keys, mouse and scroll bar, and edits, inserts and deletes
// records in an editable grid only.
#include "framework/widgets/db_grid.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <string>

#include "framework/core/data_source.h"
#include "tests/framework/memory_dataset.h"
#include "tests/framework_widgets/answering_message_boxes.h"
#include "tests/framework_widgets/typing.h"

namespace vexilo::framework {
namespace {

using testing::TMemoryDataSet;
using vexilo::testing::TAnsweringMessageBoxes;

// Model column indexes in the order SetColumns gives them: the number field first, the name field
// second.
constexpr int kNumberColumn = 0;
constexpr int kNameColumn = 1;

// The fixture joins a memory dataset of numbered rows to a 400×220 grid through a data source, and
// shows the grid so its viewport has a real height. Members are destroyed in reverse order of
// declaration, so the grid goes first and the dataset last.
class GridTest : public ::testing::Test {
 protected:
  // The default of 20,000 rows gives far more records than fit on screen, so reading everything
  // would show in the read counters. SmallGridTest passes 5 instead.
  explicit GridTest(int rows = 20000) : FDataSet(TMemoryDataSet::NumberedRows(rows)) {
    FSource.SetDataSet(&FDataSet);
    FGrid.resize(400, 220);
    // Each column gives a field name, a title and a width in pixels. The show test checks the
    // title and the width of 160.
    FGrid.SetColumns({{QStringLiteral("NUMBER"), QStringLiteral("Szám"), 60},
                      {QStringLiteral("NAME"), QStringLiteral("Név"), 160}});
    FGrid.SetDataSource(&FSource);
    // Showing the grid before any test body runs gives the viewport the height from which
    // VisibleRowCount is derived.
    FGrid.show();
  }

  QTableView& View() { return *FGrid.View(); }
  // Sends a press and release to the table view rather than to the grid widget.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&View(), key, modifiers);
  }
  // The cell editor the grid opened, if any.
  QLineEdit* Editor() { return View().viewport()->findChild<QLineEdit*>(); }
  // Reads the dataset's NAME field, not the grid's cell, so a test can tell text typed into a cell
  // from a value already in the field.
  QString CurrentName() {
    return QString::fromStdU16String(FDataSet.FieldByName(u"NAME").AsWideString());
  }

  TMemoryDataSet FDataSet;
  TDataSource FSource;
  TDBGrid FGrid;
};

// With five rows, Ctrl+End reaches the last record at once and each insert or delete changes a
// small, easily checked row count.
class SmallGridTest : public GridTest {
 protected:
  SmallGridTest() : GridTest(5) {}
};

TEST_F(GridTest, AsksForAsManyBuffersAsRowsFit) {
  // The fitting row count is the viewport height divided by the default row height, using integer
  // division. For example, a 190-pixel viewport with 30-pixel rows fits 6.
  const int rowHeight = View().verticalHeader()->defaultSectionSize();
  const int fitting = View().viewport()->height() / rowHeight;
  // Keeps the later checks from passing with a viewport too small to mean anything.
  ASSERT_GT(fitting, 3);
  EXPECT_EQ(FGrid.VisibleRowCount(), fitting);

  // Growing the grid of an open dataset shows more records at once.
  FDataSet.Open();
  // Adds exactly three row heights, so exactly three more whole rows fit.
  FGrid.resize(400, 220 + 3 * rowHeight);
  // Lets the resize event reach the grid before anything is counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(FGrid.VisibleRowCount(), fitting + 3);
  EXPECT_EQ(FGrid.RowCount(), fitting + 3);
  EXPECT_EQ(FGrid.View()->model()->rowCount(), fitting + 3);
  // Row names are numbered from 1, so the last visible row, index fitting+2, shows "Row
  // fitting+3".
  EXPECT_EQ(FGrid.CellText(fitting + 2, kNameColumn), QStringLiteral("Row %1").arg(fitting + 3));
}

TEST_F(GridTest, ReadsOnlyTheRowsItShows) {
  const int rows = FGrid.VisibleRowCount();
  FDataSet.Open();
  // Opening may read a couple of records beyond the visible rows. Reading anywhere near all 20,000
  // would fail this bound.
  EXPECT_LE(FDataSet.ReadCount(), rows + 2);
  EXPECT_EQ(FGrid.RowCount(), rows);

  FDataSet.ResetCounters();
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  // Each PageDown moves one screen of records, so three of them from record 1 reach 1 + 3·rows.
  EXPECT_EQ(FDataSet.RecNo(), 1 + 3 * rows);
  EXPECT_LE(FDataSet.ReadCount(), 3 * rows + 3);

  FDataSet.ResetCounters();
  // Ctrl+End jumps to the last record. The bound shows the grid reads only the final screen, not
  // the records in between.
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_LE(FDataSet.ReadCount(), rows + 2);
  EXPECT_EQ(FGrid.CellText(FGrid.Row(), kNameColumn), QStringLiteral("Row 20000"));
  // The scroll bar position is RecNo − 1, so 20,000 records give a maximum of 19,999, and the last
  // record puts the value there.
  EXPECT_EQ(FGrid.ScrollBar()->maximum(), 19999);
  EXPECT_EQ(FGrid.ScrollBar()->value(), 19999);
}

TEST_F(GridTest, ShowsTheCurrentRecordWithTheIndicator) {
  FDataSet.Open();
  FDataSet.Next();
  FDataSet.Next();
  // Two Next calls from record 1 make record 3 current. That is row index 2, since the grid still
  // shows from the top.
  ASSERT_EQ(FGrid.Row(), 2);
  EXPECT_EQ(View().currentIndex().row(), 2);
  EXPECT_EQ(FGrid.CellText(2, kNumberColumn), QStringLiteral("3"));
  EXPECT_EQ(FGrid.CellText(2, kNameColumn), QStringLiteral("Row 3"));
  // Only the current row's indicator shows ">". Every other row's indicator is empty.
  EXPECT_EQ(FGrid.IndicatorText(2), QStringLiteral(">"));
  EXPECT_EQ(FGrid.IndicatorText(1), QString());
  EXPECT_EQ(FGrid.TitleText(kNameColumn), QStringLiteral("Név"));
  EXPECT_EQ(View().columnWidth(kNameColumn), 160);
  // The scroll bar value follows the record: record 3 gives value 2.
  EXPECT_EQ(FGrid.ScrollBar()->value(), 2);

  // Closing removes every row and leaves no current row (-1). The titles come from the set
  // columns, so they stay.
  FDataSet.Close();
  EXPECT_EQ(FGrid.RowCount(), 0);
  EXPECT_EQ(FGrid.Row(), -1);
  EXPECT_EQ(FGrid.TitleText(kNameColumn), QStringLiteral("Név"));
}

TEST_F(GridTest, KeysMoveTheDataset) {
  FDataSet.Open();
  const int rows = FGrid.VisibleRowCount();
  // Each step is a key, its modifiers and the record number the dataset must land on. The steps
  // run in order, so each starts where the one before ended; the final Up on record 1 must stay at
  // 1.
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int32_t RecNo;
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 2},         {Qt::Key_Down, Qt::NoModifier, 3},
      {Qt::Key_Up, Qt::NoModifier, 2},           {Qt::Key_PageDown, Qt::NoModifier, 2 + rows},
      {Qt::Key_End, Qt::ControlModifier, 20000}, {Qt::Key_PageUp, Qt::NoModifier, 20000 - rows},
      {Qt::Key_Home, Qt::ControlModifier, 1},    {Qt::Key_Up, Qt::NoModifier, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.RecNo);
    Key(step.Key, step.Modifiers);
    EXPECT_EQ(FDataSet.RecNo(), step.RecNo);
    // After every move the view's current row must match the grid's Row, so the highlight and the
    // indicator agree.
    EXPECT_EQ(View().currentIndex().row(), FGrid.Row());
  }
}

TEST_F(GridTest, ClickAndWheelMoveTheDataset) {
  FDataSet.Open();
  // Model row 3 is the fourth visible record, so clicking its centre makes record 4 current.
  const QRect cell = View().visualRect(View().model()->index(3, kNameColumn));
  QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(FDataSet.RecNo(), 4);
  EXPECT_EQ(View().currentIndex(), View().model()->index(3, kNameColumn));

  // A negative vertical delta of two default steps scrolls down two notches. This moves the
  // dataset two records, from 4 to 6.
  QWheelEvent down(QPointF(5, 5), View().viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                   QPoint(0, -2 * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(View().viewport(), &down);
  EXPECT_EQ(FDataSet.RecNo(), 6);
}

// A single step adds one record, a page step adds one screen of records, and SliderToMaximum goes
// to the last record.
TEST_F(GridTest, ScrollBarMovesTheDataset) {
  FDataSet.Open();
  FGrid.ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(FDataSet.RecNo(), 2);
  FGrid.ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(FDataSet.RecNo(), 2 + FGrid.VisibleRowCount());
  FGrid.ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(FDataSet.RecNo(), 20000);
  EXPECT_EQ(FGrid.ScrollBar()->value(), 19999);
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  // Watches the widget through its event filter. The widget must outlive nothing here, since only
  // events are counted.
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Count() const { return FCount; }

 protected:
  // Returning false lets each paint still reach the widget; the counter only watches.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++FCount;
    return false;
  }

 private:
  int FCount = 0;
};

TEST_F(GridTest, ScrollBarRepaintsOnlyWhenItsHandleMoves) {
  FDataSet.Open();
  // Drains the paints caused by opening, so only those caused by the moves below are counted.
  QCoreApplication::processEvents();
  TPaintCounter paints(FGrid.ScrollBar());
  // One record of 20,000 leaves the handle on its pixels.
  FDataSet.MoveBy(1);
  QCoreApplication::processEvents();
  // The value changed by one while no paint arrived, which shows a value change alone does not
  // repaint the scroll bar.
  EXPECT_EQ(FGrid.ScrollBar()->value(), 1);
  EXPECT_EQ(paints.Count(), 0);
  // The last record moves it.
  FDataSet.Last();
  QCoreApplication::processEvents();
  EXPECT_EQ(FGrid.ScrollBar()->value(), 19999);
  EXPECT_GE(paints.Count(), 1);
}

// Whether two pictures show the same: the same size and every colour channel
// of every pixel within one step of rounding (a gradient drawn at another
// origin rounds a few of its pixels the other way).
::testing::AssertionResult SamePicture(const QImage& a, const QImage& b) {
  // Unequal sizes fail at once, before any pixel could be read outside the smaller picture.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // The tolerance is one per channel. For example, red 0x80 against 0x81 passes, but 0x80
      // against 0x82 fails.
      if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
          std::abs(qBlue(p) - qBlue(q)) > 1 || std::abs(qAlpha(p) - qAlpha(q)) > 1) {
        // Reports only the first differing pixel, with both values in hex.
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex << p << " and " << q;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The grid copies kept pictures of its cells when a text shows again in
// another row: what it shows must be the very pixels it would draw. Checked
// in the plain style and under a style sheet like the program's, after moves
// that bring texts back in other rows (and the current row's look to
// another place).
TEST_F(GridTest, KeptCellPicturesShowTheSamePixelsAsDrawing) {
  // The empty sheet stands for the plain style.
  const QString sheets[] = {
      QString(),
      QStringLiteral("QTableView { background-color: #ffffff; border: 1px solid #8ea2b4;"
                     " selection-background-color: #3d6f99; selection-color: #ffffff; }")};
  FDataSet.Open();
  for (const QString& sheet : sheets) {
    // The style sheet is set on the whole application, so it is cleared after the loop to keep
    // later tests from inheriting it.
    qApp->setStyleSheet(sheet);
    // The moves bring texts already drawn back in other rows. From record 1 they reach 4, 2, 7 and
    // 1, and each move is undone and redone once.
    for (const int move : {3, -2, 5, -6}) {
      SCOPED_TRACE(sheet.isEmpty() ? "plain style" : "style sheet");
      SCOPED_TRACE(move);
      FGrid.SetKeepCellPictures(true);
      FDataSet.MoveBy(move);
      QCoreApplication::processEvents();
      // First grab with keeping on, then turn it off and grab again. The second picture is drawn
      // from scratch, while the first may hold copied pixels.
      const QImage copied = View().viewport()->grab().toImage();
      FGrid.SetKeepCellPictures(false);
      QCoreApplication::processEvents();
      const QImage drawn = View().viewport()->grab().toImage();
      EXPECT_TRUE(SamePicture(copied, drawn));
      // Back to pictures kept from before the next move.
      FGrid.SetKeepCellPictures(true);
      // Moving away and back refills the kept pictures, so the next loop's move copies from
      // pictures taken with keeping on.
      FDataSet.MoveBy(-move);
      FDataSet.MoveBy(move);
      QCoreApplication::processEvents();
    }
  }
  qApp->setStyleSheet(QString());
}

TEST_F(SmallGridTest, TypingEditsTheCellAndLeavingTheRowPostsIt) {
  FDataSet.Open();
  // Right moves to the name column. F2 then opens the editor there and puts the dataset into edit.
  Key(Qt::Key_Right);
  Key(Qt::Key_F2);
  ASSERT_EQ(FDataSet.State(), TDataSetState::dsEdit);
  // "I" marks the row being edited.
  EXPECT_EQ(FGrid.IndicatorText(0), QStringLiteral("I"));
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("Row 1"));
  // Selecting all makes the typing replace "Row 1" rather than add to it.
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("alma"));
  // The field changes only when the cell is left.
  EXPECT_EQ(CurrentName(), QStringLiteral("Row 1"));

  // Down leaves the row. This writes the editor's text into the field, posts the record and moves
  // to record 2.
  QTest::keyClick(editor, Qt::Key_Down);

  EXPECT_EQ(FDataSet.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(FDataSet.RecNo(), 2);
  EXPECT_EQ(FDataSet.RowName(0), u"alma");
  EXPECT_EQ(FGrid.CellText(0, kNameColumn), QStringLiteral("alma"));
  // Editing posts in place: the count stays 5.
  EXPECT_EQ(FDataSet.RowCount(), 5);
}

TEST_F(SmallGridTest, InsertKeyStartsANewRecordThatPostsOnLeavingIt) {
  FDataSet.Open();
  // Down and Right put the cursor on record 2's name cell. Insert then opens a new record at that
  // place, which ends up as row index 1.
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  Key(Qt::Key_Insert);
  ASSERT_EQ(FDataSet.State(), TDataSetState::dsInsert);
  EXPECT_EQ(FGrid.IndicatorText(FGrid.Row()), QStringLiteral("*"));
  EXPECT_EQ(FGrid.CellText(FGrid.Row(), kNameColumn), QString());

  // Typing a letter into the view opens the editor, and the rest of the text goes into that
  // editor.
  QTest::keyClick(&View(), Qt::Key_K);
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  vexilo::testing::TypeText(editor, QStringLiteral("örte"));
  QTest::keyClick(editor, Qt::Key_Down);

  EXPECT_EQ(FDataSet.State(), TDataSetState::dsBrowse);
  // Posting the insert adds exactly one row, from 5 to 6.
  ASSERT_EQ(FDataSet.RowCount(), 6);
  EXPECT_EQ(FDataSet.RowName(1), u"körte");
}

TEST_F(SmallGridTest, UntouchedNewRecordIsDropped) {
  FDataSet.Open();
  Key(Qt::Key_Insert);
  // Escape right after Insert, with no field set, cancels the new record.
  Key(Qt::Key_Escape);
  EXPECT_EQ(FDataSet.State(), TDataSetState::dsBrowse);

  // Down on the last record offers a new one; Up drops it again.
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(FDataSet.State(), TDataSetState::dsInsert);
  Key(Qt::Key_Up);
  EXPECT_EQ(FDataSet.State(), TDataSetState::dsBrowse);
  // Dropping the offered record leaves the dataset on record 5 with its count still 5.
  EXPECT_EQ(FDataSet.RecNo(), 5);
  EXPECT_EQ(FDataSet.RowCount(), 5);
}

TEST_F(SmallGridTest, LeavingTheGridDropsAnUntouchedNewRecordOnly) {
  FDataSet.Open();
  // One focus-out event is reused for both sends.
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);

  Key(Qt::Key_Insert);
  // An untouched insert is cancelled when the grid loses focus.
  QCoreApplication::sendEvent(&View(), &leave);
  EXPECT_EQ(FDataSet.State(), TDataSetState::dsBrowse);

  Key(Qt::Key_Insert);
  // A field set directly on the dataset counts as touching the record, so losing focus keeps the
  // insert open.
  FDataSet.FieldByName(u"NAME").SetAsWideString(u"szilva");
  QCoreApplication::sendEvent(&View(), &leave);
  EXPECT_EQ(FDataSet.State(), TDataSetState::dsInsert);
}

TEST_F(SmallGridTest, CtrlDeleteAsksBeforeDeleting) {
  // Answers message boxes instead of showing them, and records each question asked.
  TAnsweringMessageBoxes boxes;
  FDataSet.Open();

  // Answering No deletes nothing but still counts one question.
  boxes.Answer(false);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(FDataSet.RowCount(), 5);
  ASSERT_EQ(boxes.Questions(), 1);
  EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Törli a rekordot?"));

  boxes.Answer(true);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(FDataSet.RowCount(), 4);
  // Record 1 is gone, so row 0 now shows "Row 2".
  EXPECT_EQ(FGrid.CellText(0, kNameColumn), QStringLiteral("Row 2"));

  TDBGridOptions options = FGrid.Options();
  options.ConfirmDelete = false;
  FGrid.SetOptions(options);
  // With ConfirmDelete off, the delete happens without asking, so the question count stays at 2.
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(FDataSet.RowCount(), 3);
  EXPECT_EQ(boxes.Questions(), 2);
}

TEST_F(SmallGridTest, ReadOnlyGridNeverChangesTheDataset) {
  TAnsweringMessageBoxes boxes;
  FGrid.SetReadOnly(true);
  FDataSet.Open();
  // Insert, F2, typing, Ctrl+Delete and Down past the last record are each tried. None may leave
  // browse state, open an editor, delete a row or ask a question.
  Key(Qt::Key_Insert);
  Key(Qt::Key_F2);
  QTest::keyClick(&View(), Qt::Key_X);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(FDataSet.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(FDataSet.RowCount(), 5);
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(SmallGridTest, OptionsShowOrHideTitlesAndIndicator) {
  FDataSet.Open();
  EXPECT_FALSE(View().horizontalHeader()->isHidden());
  EXPECT_FALSE(View().verticalHeader()->isHidden());
  // Titles controls the horizontal header and Indicator controls the vertical one.
  TDBGridOptions options;
  options.Titles = false;
  options.Indicator = false;
  FGrid.SetOptions(options);
  EXPECT_TRUE(View().horizontalHeader()->isHidden());
  EXPECT_TRUE(View().verticalHeader()->isHidden());
}

// Without SetColumns the grid shows a column per visible field. Hiding NUMBER after opening moves
// NAME to column 0, whose cell in row 1 shows "Row 2".
TEST(GridColumnsTest, WithoutColumnsEveryVisibleFieldIsShown) {
  TMemoryDataSet dataSet(TMemoryDataSet::NumberedRows(3));
  TDataSource source(&dataSet);
  TDBGrid grid;
  grid.resize(400, 200);
  grid.show();
  grid.SetDataSource(&source);
  dataSet.Open();
  dataSet.FieldByName(u"NUMBER").SetVisible(false);
  EXPECT_EQ(grid.View()->model()->columnCount(), 2);
  EXPECT_EQ(grid.TitleText(0), QStringLiteral("NAME"));
  EXPECT_EQ(grid.CellText(1, 0), QStringLiteral("Row 2"));
}

}  // namespace
}  // namespace vexilo::framework
