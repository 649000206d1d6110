// The common dialogs drawn by Qt's own file dialog, so the AVI preview can sit inside it.

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include "platform/AviPreview.h"
#include "platform/FileDialogRecord.h"
#include "platform/FileDialogSize.h"

namespace platform {
namespace {

QFileDialog::FileMode fileMode(const FileDialogRequest& request) {
  if (request.kind == FileDialogKind::Save) return QFileDialog::AnyFile;
  // ExistingFiles is Qt's only mode for several names, so a multi-select dialog demands existing
  // files whatever fileMustExist says.
  if (request.multiSelect) return QFileDialog::ExistingFiles;
  return request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile;
}

void placeStart(QFileDialog& dialog, const FileDialogRequest& request) {
  // The folder goes first: a full path in selectedName moves the dialog to its own folder, which a
  // later setDirectory would undo.
  dialog.setDirectory(request.directory);
  if (!request.selectedName.isEmpty()) dialog.selectFile(request.selectedName);
}

QCheckBox* addReadOnlyBox(QFileDialog& dialog, QGridLayout& grid, bool ticked) {
  auto* box = new QCheckBox(QStringLiteral("Abrir como de solo lectura"), &dialog);
  box->setObjectName(QStringLiteral("readOnly"));
  box->setChecked(ticked);
  // rowCount() is one past the last row, so the box gets a new row of its own across all columns.
  grid.addWidget(box, grid.rowCount(), 0, 1, grid.columnCount());
  return box;
}

AviPreview* addPreview(QFileDialog& dialog, QGridLayout& grid, const FileDialogRequest& request) {
  auto* preview = new AviPreview(&dialog);
  // Takes a new column at the right, as tall as the rows present now; the read-only box must
  // therefore already be in the grid for the preview to span its row too.
  grid.addWidget(preview, 0, grid.columnCount(), grid.rowCount(), 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &AviPreview::showFile);
  // A file chosen earlier opens selected, and previewed, without a click.
  const QFileInfo selected(QDir(request.directory), request.selectedName);
  // placeStart made its selection before the connection above existed, so the preview is told
  // directly. An empty name would resolve to the folder itself, and a name with no file behind it
  // has nothing to show.
  if (!request.selectedName.isEmpty() && selected.isFile()) preview->showFile(selected.absoluteFilePath());
  return preview;
}

}  // namespace

std::optional<FileDialogAnswer> runFileDialog(const FileDialogRequest& request, QWidget* owner) {
  QFileDialog dialog(owner);
  // The grid and the child widgets that the extras and the size keeper look up belong to Qt's own
  // dialog; a native one would not offer them.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(fileMode(request));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  // Users' file names are not case-sensitive: "*.avi" also shows CLIP.AVI.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  if (!request.title.isEmpty()) dialog.setWindowTitle(request.title);
  if (!request.nameFilters.isEmpty()) {
    dialog.setNameFilters(request.nameFilters);
    dialog.selectNameFilter(request.nameFilters.at(request.selectedFilter));
  }
  dialog.setDefaultSuffix(request.defaultSuffix);
  placeStart(dialog, request);

  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  QCheckBox* readOnly = nullptr;
  if (grid != nullptr && request.kind != FileDialogKind::Save && request.showReadOnly) {
    readOnly = addReadOnlyBox(dialog, *grid, request.readOnlyTicked);
  }
  if (grid != nullptr && request.kind == FileDialogKind::OpenPreview) addPreview(dialog, *grid, request);
  // Must precede exec(), because the size is applied on the dialog's first Show event.
  keepFileDialogSize(dialog, request.kind);

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  FileDialogAnswer answer;
  answer.files = dialog.selectedFiles();
  // Looked up by text: with three filters and the second in use this gives 1, and of two identical
  // filters the first is reported.
  answer.filterIndex = request.nameFilters.isEmpty() ? -1 : request.nameFilters.indexOf(dialog.selectedNameFilter());
  if (readOnly != nullptr) answer.readOnlyTicked = readOnly->isChecked();
  return answer;
}

}  // namespace platform
