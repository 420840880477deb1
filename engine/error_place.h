// The place of a fatal engine error as the run-time error report shows it: the failing
// operation in words, the file, and the reason, e.g. "opening NOMEMO.DBT: file not found" or
// "reading a memo of CUST.DBT: memo block without its mark".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// `op` is an engine error number (11xx block file, 12xx table, 21xx keys and memo fields, 61xx
// memo file); `code` the run-time code, told by the engine's own text (1001 to 1008) or the
// platform's.
std::string ErrorPlace(int32_t code, int32_t op, std::string_view file);

// The file of the table whose Error is being handed to EngineErrorProc ("" at other times), so
// that the default procedure can name it.
const std::string& ReportingTableFile();
void SetReportingTableFile(std::string_view file);

// Why a table refuses its file ("fewer than 32 header bytes"), while its Error is being handed to
// EngineErrorProc ("" at other times): ErrorPlace shows it after the code's text. Set for the
// lifetime of the object.
const std::string& ReportingReason();
class TReportingReason {
 public:
  explicit TReportingReason(std::string_view reason);
  ~TReportingReason();
  TReportingReason(const TReportingReason&) = delete;
  TReportingReason& operator=(const TReportingReason&) = delete;
};

}  // namespace velmora
