#pragma once

// cFileDlg: the common Open, Open-with-preview and Save As dialogs behind one small object.
// Set the properties, call one dialog method, read the chosen path from its arguments and the
// dialog's final options, filter number and entry from the properties.

#include <cstdint>
#include <string>

class cFileDlg {
 public:
  // Owner -1, file must exist, single selection, read-only box hidden, title "Cinestrip",
  // overwrite prompt on, starting in the user's documents folder.
  cFileDlg();

  std::int32_t OwnerHwnd() const;
  void OwnerHwnd(std::int32_t vHwnd);
  bool FileMustExist() const;
  void FileMustExist(bool vNewValue);
  bool MultiSelect() const;
  void MultiSelect(bool vNewValue);
  // True once a confirmed open dialog reported its read-only box ticked.
  bool ReadOnly() const;
  bool HideReadOnly() const;
  void HideReadOnly(bool vNewValue);
  std::string Filter() const;
  void Filter(const std::string& vFilterString);
  std::int32_t FilterIndex() const;
  void FilterIndex(std::int32_t vIndex);
  std::string InitDirectory() const;
  void InitDirectory(const std::string& DirPath);
  // Points InitDirectory at a special folder (5: documents); empty when the lookup fails.
  void InitDirectorySpecial(std::int32_t SpecialDirectory);
  std::string DlgTitle() const;
  void DlgTitle(const std::string& title);
  std::string DefaultExt() const;
  void DefaultExt(const std::string& fileExt);
  std::uint32_t Flags() const;
  void Flags(std::uint32_t vFlags);
  bool OverwritePrompt() const;
  void OverwritePrompt(bool vShowPrompt);

  // Each shows its modal dialog. True: `filename` holds the chosen path and `FileTitle` (when
  // given) its name. False (cancelled or failed): both hold one NUL character. A `filename` over
  // 1024 or a `FileTitle` over 512 characters throws std::length_error before any dialog is
  // shown, with no property changed.
  bool VBGetOpenFileName(std::string& filename, std::string* FileTitle = nullptr);
  bool VBGetOpenFileNamePreview(std::string& filename, std::string* FileTitle = nullptr);
  bool VBGetSaveFileName(std::string& filename, std::string* FileTitle = nullptr);

  // True when the length of the file `sSpec` can be read; never throws.
  bool ExistFile(const std::string& sSpec) const;
  // The name of `sFile` without its folder, or empty when there is none or it is too long.
  std::string VBGetFileTitle(const std::string& sFile) const;

 private:
  enum class DialogKind { Open, OpenPreview, Save };

  // Fills the record, shows the dialog of `kind` and takes its answer or its cancel.
  bool ShowDialog(DialogKind kind, std::string& filename, std::string* FileTitle);
  // The option bits sent to a dialog of `kind`.
  std::uint32_t ComposeFlags(DialogKind kind) const;
  // The index-th entry (from 1) of a platform filter list: description, NUL, pattern; empty
  // when there is none.
  static std::string GetFilterEntry(const std::string& list, std::int32_t index);
  // The path of special folder `folder`, or empty when the platform refuses it.
  std::string SpecialFolderPath(std::int32_t folder) const;

  bool FileMustExist_ = true;
  bool MultiSelect_ = false;
  bool ReadOnly_ = false;
  bool HideReadOnly_ = true;
  std::string Filter_;
  std::int32_t FilterIndex_ = 0;
  std::string InitDirectory_;
  std::string DlgTitle_;
  std::string DefaultExt_;
  std::uint32_t Flags_ = 0;
  bool OverwritePrompt_ = true;
  std::int32_t OwnerHwnd_ = -1;
};
