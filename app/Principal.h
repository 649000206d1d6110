#pragma once

// Principal: the program's one window, its controls, its state and its event handlers.

#include "app/WindowState.h"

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

// The window. Creating it loads it (Form_Load); closing it by the close box or "Salir"
// unloads it (Form_Unload), as does destroying it while still loaded.
class Principal : public QWidget {
  Q_OBJECT

 public:
  explicit Principal(QWidget* parent = nullptr);
  ~Principal() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void bSalir_Click();
  void bElegir_Click();
  void bGenerar_Click();
  void cmbDriveDest_Change();
  void lbPathDest_Change();
  void opBMP_Click();
  void opJPG_Click();
  void scrCalidad_Change();
  void scrCalidad_Scroll();
  void tCada_LostFocus();
  void tCalidad_LostFocus();

 private:
  friend struct PrincipalTestAccess;

  void Form_Load();
  void Form_Unload();

  void setUpWindow();
  void createControls();
  void placeControls();
  void setUpFocusOrder();
  void connectHandlers();
  void showStartFolder();

  WindowState s_;
  bool loaded_ = false;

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
