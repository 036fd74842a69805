/*
 * A search dialog built in code: a top strip with an edit box, a filter button and a finish
 * button, over a read-only two-column grid and a description memo, both bound to Form1's shared
 * DataSource1. FKind supplies the caption, the edit hint, the grid's fields and titles and the
 * index to search on. FormShow switches Form1->Table1 to that index, and every change of the edit
 * text moves the table to the nearest key. The grid and memo follow the table's current record
 * through the data source. The finish button puts the table back on the ENG index before closing.
 */
#include "app/expression_search_window.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "app/filter_window.h"
#include "app/forms.h"
#include "app/main_window.h"
#include "app/window_paint.h"
#include "framework/core/database_error.h"
#include "framework/core/variant.h"
#include "framework/widgets/db_grid.h"
#include "framework/widgets/db_memo.h"
#include "framework/widgets/hints.h"
#include "framework/widgets/message_boxes.h"

namespace vexilo::app {
namespace {

// Given to setMaxLength, so it caps the edit's text, and with it each search key, at 40
// characters.
constexpr int kMaxExpressionLength = 40;
constexpr int kColumnWidth = 160;
// Used as Panel2's contents margin on every side, inside its sunken one-pixel frame.
constexpr int kLoweredBorderWidth = 4;

}  // namespace

TExpressionSearchForm::TExpressionSearchForm(TExpressionSearchKind kind)
    : TDialogForm(kind.Caption, QSize(553, 277), TBorderIcons::SystemMenuAndMinimise), FKind(std::move(kind)) {
  BuildTopPanel();
  BuildLowerPanel();
  // Focus runs from the finish button to the edit, then the grid's view, then the memo.
  // SpeedButton1 takes no focus, so it is left out.
  setTabOrder(BitBtn1, Edit1);
  setTabOrder(Edit1, DBGrid1->View());
  setTabOrder(DBGrid1->View(), DBMemo1);
}

void TExpressionSearchForm::BuildTopPanel() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 553, 41);

  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 10, 393, 21);
  Edit1->setMaxLength(kMaxExpressionLength);
  SetTextColour(*Edit1, kTealColour);
  framework::SetHint(Edit1, FKind.EditHint);
  // Sends the edit's key presses through eventFilter first, so that Enter can move focus on
  // instead of reaching the edit.
  Edit1->installEventFilter(this);
  // Runs a search on every text change, including the clearing done in FormShow.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });

  SpeedButton1 = new QToolButton(Panel1);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(411, 8, 25, 25);
  SpeedButton1->setIcon(FilterPicture());
  SpeedButton1->setAutoRaise(true);
  // Keeps the button out of the tab chain, so clicking it leaves focus in the edit.
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  framework::SetHint(SpeedButton1, QStringLiteral("Szűrés|Megjelenített adatok szűrése !"));
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

  BitBtn1 = new QPushButton(QStringLiteral("Befejezés"), Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(445, 8, 100, 25);
  // Enter in the edit box moves on; it never presses this button.
  BitBtn1->setAutoDefault(false);
  framework::SetHint(BitBtn1, QStringLiteral("Befejezés !"));
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TExpressionSearchForm::BuildLowerPanel() {
  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setGeometry(0, 41, 553, 238);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel2->setLineWidth(1);
  Panel2->setContentsMargins(kLoweredBorderWidth, kLoweredBorderWidth, kLoweredBorderWidth, kLoweredBorderWidth);

  DBGrid1 = new framework::TDBGrid(Panel2);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setGeometry(8, 8, 355, 222);
  framework::TDBGridOptions options;
  options.Editing = false;
  DBGrid1->SetOptions(options);
  DBGrid1->SetReadOnly(true);
  DBGrid1->SetTextColor(kBlueColour);
  QFont titleFont = DBGrid1->font();
  titleFont.setBold(true);
  DBGrid1->SetTitleFont(titleFont);
  DBGrid1->SetTitleColor(kNavyColour);
  DBGrid1->SetColumns({{FKind.FirstField, FKind.FirstTitle, kColumnWidth},
                       {FKind.SecondField, FKind.SecondTitle, kColumnWidth}});
  // Form1 is dereferenced without a check, so the main window must exist before this dialog is
  // built. The grid and memo then show whatever record Form1->Table1 is on.
  DBGrid1->SetDataSource(Form1->DataSource1.get());

  Label1 = new QLabel(QStringLiteral("Leírás"), Panel2);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont labelFont = Label1->font();
  labelFont.setBold(true);
  Label1->setFont(labelFont);
  SetTextColour(*Label1, kNavyColour);
  Label1->move(366, 8);
  Label1->resize(Label1->sizeHint());

  DBMemo1 = new framework::TDBMemo(Panel2);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->setGeometry(365, 22, 180, 207);
  DBMemo1->SetReadOnly(true);
  // No scroll bar (the maintenance window's memo has one): a description
  // longer than the box scrolls with the wheel and the keys. A scroll bar
  // shown only when needed would come and go with the entries found while
  // typing, laying the memo and its text out anew each time.
  DBMemo1->SetVerticalScrollBar(false);
  SetTextColour(*DBMemo1, kBlueColour);
  // The memo shows the current record's LEIR field.
  DBMemo1->SetDataField(QStringLiteral("LEIR"));
  DBMemo1->SetDataSource(Form1->DataSource1.get());
}

void TExpressionSearchForm::FormShow() {
  // Emptying the text searches once more, on the index still active.
  Edit1->setText(QString());
  // The index is switched after the text is cleared, so the next typed text searches on FKind's
  // index.
  Form1->Table1->SetIndexName(FKind.IndexName.toStdU16String());
  framework::SetHint(Edit1, FKind.EditHint);
  // Without a dictionary open there is nothing to show; the first search
  // reports it.
  if (Form1->Table1->Active()) Form1->Table1->First();
}

void TExpressionSearchForm::Edit1Change() {
  // The edit text is converted to UTF-16 and wrapped in one variant. FindNearest receives it as a
  // one-element span, a key for the active index.
  const framework::TVariant text = Edit1->text().toStdU16String();
  try {
    Form1->Table1->FindNearest({&text, 1});
  } catch (const framework::EDatabaseError&) {
    framework::MessageBoxes().ShowOk(this, QStringLiteral("Adatok keresése:"), QStringLiteral("Hiba történt !!!"));
  }
}

// Returns true only for Return and keypad Enter, after moving focus to the next widget in the tab
// order (the grid). Any other key returns false, and eventFilter passes it on.
bool TExpressionSearchForm::Edit1KeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  focusNextChild();
  return true;
}

void TExpressionSearchForm::SpeedButton1Click() {
  // Opens the filter window modally when Form6 exists; when it is null the click does nothing.
  if (Form6 != nullptr) Form6->ShowModal();
}

void TExpressionSearchForm::BitBtn1Click() {
  // Restores the ENG order before closing. Closing the dialog any other way leaves FKind's index
  // active.
  Form1->Table1->SetIndexName(u"ENG");
  close();
}

// Swallows a key press on Edit1 only when Edit1KeyPress handles it; every other event goes to the
// base class filter.
bool TExpressionSearchForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress &&
      Edit1KeyPress(static_cast<QKeyEvent*>(event)->key())) {
    return true;
  }
  return TDialogForm::eventFilter(watched, event);
}

}  // namespace vexilo::app
