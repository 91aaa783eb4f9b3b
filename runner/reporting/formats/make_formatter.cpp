/*
 * Turns the chosen report format into the formatter object that takes over the sink. The pretty
 * report doubles as the fallback: a case that breaks out of the switch reaches the final return.
 */
#include "runner/reporting/formats/json.hpp"
#include "runner/reporting/formats/junit.hpp"
#include "runner/reporting/formats/pretty.hpp"
#include "runner/reporting/formats/terse.hpp"
#include "runner/reporting/report_formatter.hpp"

namespace runner {

std::unique_ptr<ReportFormatter> make_formatter(const ReportSettings& settings,
                                                std::unique_ptr<OutputSink> sink) {
  switch (settings.format) {
    case ReportFormat::Pretty:
      break;
    case ReportFormat::Terse:
      return std::make_unique<TerseReport>(std::move(sink), settings);
    case ReportFormat::Json:
      return std::make_unique<JsonReport>(std::move(sink), settings);
    case ReportFormat::Junit:
      // The document only describes runs; a listing in this format is printed pretty.
      if (!settings.listing) return std::make_unique<JunitReport>(std::move(sink), settings);
      break;
  }
  // The sink is still unmoved here, because each branch that moves it returns at once.
  return std::make_unique<PrettyReport>(std::move(sink), settings);
}

}  // namespace runner
