#pragma once

// Principal: the program's one window, its controls, its state and its event handlers.

#include "app/WindowState.h"

#include <cstdint>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class AutoSizeLabel;
class DriveList;
class FolderList;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class TextBox;
struct PrincipalTestAccess;
struct RunPositions;
struct RunSummary;

// The window. Creating it loads it (Form_Load); closing it by the close box or "Salir"
// unloads it (Form_Unload), as does destroying it while still loaded.
class Principal : public QWidget {
  Q_OBJECT

 public:
  // Builds and loads the window, on the drive and folder the process is in.
  explicit Principal(QWidget* parent = nullptr);
  // Unloads the window first when it is still loaded.
  ~Principal() override;

 protected:
  // The close box and "Salir" alike: unloads the window and lets it close. During a run it
  // stops the run after the file being written, and the window closes then.
  void closeEvent(QCloseEvent* event) override;

 private slots:
  // "Salir": closes, and so unloads, the window.
  void bSalir_Click();
  // "Elegir AVI...": chooses and opens the AVI file.
  void bElegir_Click();
  // "Generar": writes the images of the chosen file.
  void bGenerar_Click();
  // A drive was chosen: moves the folder list there, or refuses an unreadable drive.
  void cmbDriveDest_Change();
  // The folder list's path changed: it becomes the destination.
  void lbPathDest_Change();
  // "BMP" selected: the quality controls are disabled, keeping their values.
  void opBMP_Click();
  // "JPG" selected: the quality controls are enabled, keeping their values.
  void opJPG_Click();
  // The quality value changed: tCalidad shows it.
  void scrCalidad_Change();
  // The quality thumb is being dragged: tCalidad shows where it stands.
  void scrCalidad_Scroll();
  // tCada lost the focus: the interval is corrected and lTot shows the total.
  void tCada_LostFocus();
  // tCalidad lost the focus: the quality is clamped to 1..10 and the scroll bar follows.
  void tCalidad_LostFocus();

 private:
  friend struct PrincipalTestAccess;
  class RunFeedback;

  // Starts the AVI library, records drive and folder, empties the information texts.
  void Form_Load();
  // Lets go of any AVI handles still held and shuts the AVI library down; once per load.
  void Form_Unload();

  // Caption, icon, flags, font, colours, fixed size and centred place of the window.
  void setUpWindow();
  // Every control with its name, caption and initial settings.
  void createControls();
  // Puts each control at its place, converted from twips.
  void placeControls();
  // Tab order of the controls that take the focus.
  void setUpFocusOrder();
  // Fills the drive list and shows the current drive's current folder.
  void showStartFolder();
  // Connects each control's notification to its handler.
  void connectHandlers();

  // Shows the open dialog with preview; true when a file was chosen. sAviFile takes the dialog's
  // answer either way.
  bool chooseAviFile();
  // Opens sAviFile and its first video stream; the result code of the last open call.
  HRESULT openFirstVideoStream();
  // Reads the stream's first position and length; false when either query fails.
  bool readStartAndLength();
  // Shows the selection: frames, total, path, base name, generation controls, BMP.
  void showSelection();
  // Disables the controls of a run: tNombre, tCada, bGenerar, tCalidad, scrCalidad, opBMP, opJPG.
  void disableGenerationControls();

  // The guards, the information queries, the decoder and the loop over positions of one click.
  void generate();
  // The loop of a run over `positions`, with the window's own input held off but for Escape,
  // which stops it.
  RunSummary writeEveryStep(const RunPositions& positions);
  // Back to the look without a selection: information texts cleared, controls off, interval 1.
  void resetAfterRun();
  // Ends every click of "Generar": releases the handles, reports a failed information query.
  void endGeneration();

  WindowState s_;
  bool loaded_ = false;
  // A run holds the window; Escape or a close asked for meanwhile stops it after the file being
  // written, and the close happens then.
  bool running_ = false;
  bool stopRequested_ = false;
  bool closePending_ = false;
  // Since the pending close was asked for: a run that has not ended a couple of seconds later
  // (a write or a decoder that never returns) ends the program instead.
  QElapsedTimer closeAsked_;

  QPushButton* bElegir = nullptr;
  QLabel* lNombreAVI = nullptr;
  QLabel* lFrames = nullptr;
  QLabel* Label1 = nullptr;
  QRadioButton* opBMP = nullptr;
  QRadioButton* opJPG = nullptr;
  QLabel* Label5 = nullptr;
  QScrollBar* scrCalidad = nullptr;
  TextBox* tCalidad = nullptr;
  AutoSizeLabel* Label3 = nullptr;
  FolderList* lbPathDest = nullptr;
  AutoSizeLabel* Label4 = nullptr;
  TextBox* tCada = nullptr;
  AutoSizeLabel* lTot = nullptr;
  AutoSizeLabel* Label2 = nullptr;
  TextBox* tNombre = nullptr;
  QPushButton* bGenerar = nullptr;
  DriveList* cmbDriveDest = nullptr;
  QPushButton* bSalir = nullptr;
  QLabel* lGenerando = nullptr;
};
