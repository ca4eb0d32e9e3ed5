// TQLXLoggerCustomFileOutputHandler: the abstract handler that appends one text per entry
// to a file. A subclass says what the text of an entry is; this class owns the file name,
// the conversion to the file's encoding (the system's ANSI code page unless a subclass
// says otherwise), the head a new file starts with and the single append per entry.
#pragma once

#include <mutex>
#include <string>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Streams.h>

namespace didu {

class TQLXLoggerCustomFileOutputHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // Writes to the default output file name followed by GetOutputExtension() of the
  // class actually built. A C++ constructor cannot dispatch to a subclass override, so
  // the default name is settled on its first use instead, once the object is complete;
  // a subclass that overrides GetOutputExtension thus gets its own default extension.
  TQLXLoggerCustomFileOutputHandler();
  // Writes to exactly AFileName; an empty name makes the handler silent.
  explicit TQLXLoggerCustomFileOutputHandler(std::string AFileName);
  // Queued entries are written while the whole handler still exists.
  ~TQLXLoggerCustomFileOutputHandler() override { FinishAsynchronousWriting(); }

  // Deletes the output file if it exists, between two entries; the next entry creates it
  // anew. A missing file is no error; one that cannot be deleted raises EOSError with the
  // system's reason.
  void Clear() override;

  // A configuration keeps it as "FileName"; a section or key without it leaves the handler
  // with no file, silent.
  const std::string& FileName() const;
  // Takes effect between two entries: waits for an entry being written to finish.
  void SetFileName(const std::string& AValue);

 protected:
  // Appends GetOutputText in GetOutputEncoding with one write, creating a missing file
  // with GetFileHead and the entry in it; raises EFCreateError / EFOpenError when the file
  // cannot be created or opened.
  void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) override;
  // All entries with one write, as for one entry.
  void LogOutputBatch(TQLXLoggerEntryBatch AEntries) override;

  // The complete text of one entry, line end included.
  virtual std::string GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) = 0;
  // Appends the entry's text to AText, the buffer of a whole batch: GetOutputText by
  // default. A class that can build its text in place overrides it to spare a string per
  // entry; the text must stay GetOutputText's.
  virtual void AppendOutputText(std::string& AText, const TQLXLoggerOutputInformation& AOutputInformation);
  virtual std::string GetOutputExtension() const;
  // The encoding the file is written in: ANSI (Windows-1252) converts the UTF-8 text of
  // GetOutputText, UTF-8 writes it as it is.
  virtual TEncoding GetOutputEncoding() const;
  // What a file this handler creates starts with, ahead of the first entry (the same
  // encoding applies); nothing by default. Asked for only when an entry creates the file.
  virtual std::string GetFileHead(const std::string& AFileName) const;
  // The file LogOutput and Clear act on.
  virtual std::string GetOutputFile() const;

 private:
  void SettleDefaultFileName() const;

  mutable std::string FFileName;
  bool FDefaultFileNamePending;
  mutable std::once_flag FDefaultFileNameSettled;
  // The text of the last batch, whose buffer the next one reuses: a batch of thousands of
  // entries would otherwise grow a fresh buffer, copying it each time, and a large one can
  // come from the system fresh (and page by page) on every batch.
  std::string FBatchText;
};

}  // namespace didu
