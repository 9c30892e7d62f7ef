/*
 * Reads the qelboard command line and runs the one subcommand it names. Main binds the options of
 * all subcommands to local variables, parses once and then hands the values to the function behind
 * the subcommand. The boot itself is RunBoot: it collects the settings, builds a board, boots it,
 * runs the actions and writes the files asked for. Faults of the image and outputs that fail are
 * remembered in the exit status while the remaining outputs are still written; wrong arguments end
 * the run with ExitUsage.
 */
#include "tools/qelboard/Commands.h"
#include "tools/qelboard/ExitStatus.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "board/VirtualBoard.h"
#include "board/core/TraceStream.h"
#include "board/emulator/GuestFault.h"
#include "board/emulator/ImageEmulator.h"
#include "tools/qelboard/BootActions.h"
#include "tools/qelboard/DecodeSectionCommand.h"
#include "tools/qelboard/ExplainCommand.h"
#include "tools/qelboard/FontSheetCommand.h"
#include "tools/qelboard/ImageBoot.h"
#include "tools/qelboard/OutputFile.h"
#include "tools/qelboard/PackLogoCommand.h"
#include "tools/qelboard/PeimCommands.h"
#include "tools/qelboard/StatusCodeLog.h"
#include "tools/qelboard/SweepCommand.h"
#include "tools/qelboard/SweepLine.h"

namespace qelboard {
namespace {

// An empty string stands for an option that was not given, and RunBoot skips the output concerned.
struct BootOptions {
  std::string report;
  std::string trace;
  std::string screen;
  std::string dramPlot;
  std::string sweepLine;
  std::string config;
  std::vector<std::string> settings;
  bool log = false;
  ImageOptions image;
};

// The options that are actions after the boot; CLI11 keeps their order of appearance.
const char* const ActionOptions[] = {"event", "set-mode", "print", "status-line",
                                     "clear", "cursor",   "status"};
// Matched to ActionOptions by index. Main reads one help text for each option name, so both arrays
// must grow together and in the same order.
const char* const ActionHelp[] = {
    "bus-reset | renumber: another module resets or renumbers the path to the graphics device",
    "NAME: SetMode with the bring-up's device context (e.g. 1024x768x32, mode3+)",
    "COLUMN,ROW,ATTRIBUTE,TEXT: PutString through the console PPI",
    "ROW,TEXT: PutStatusLine through the console PPI",
    "ClearScreen through the console PPI",
    "0|1|2: EnableCursor through the console PPI",
    "TYPE:VALUE: report a status code through the status-code router (e.g. 1:0x03020000)"};

int RunBoot(const BootOptions& options, const std::vector<Action>& actions) {
  board::BoardSettings settings;
  try {
    if (!options.config.empty()) settings.setFromJsonFile(options.config);
    for (const std::string& kv : options.settings) {
      // The first equals sign separates key and value: a=b=c sets key a to b=c, and a= sets it to
      // an empty value. Text without the sign or with nothing before it is refused.
      size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) {
        throw board::SettingsError("--set expects KEY=VALUE, got '" + board::Excerpt(kv) + "'");
      }
      settings.set(kv.substr(0, eq), kv.substr(eq + 1));
    }
  } catch (const board::SettingsError& e) {
    std::cerr << "qelboard: " << e.what() << "\n";
    return ExitUsage;
  }
  // Files named by settings count as inputs too. The comparison comes before the board is built
  // and the trace file opened, so a clash ends the run before any output has been touched.
  std::vector<NamedFile> inputs, outputs;
  if (!options.config.empty()) inputs.push_back({"--config", options.config});
  for (const auto& [key, file] : settings.namedFiles()) inputs.push_back({"setting " + key, file});
  for (auto [what, path] : {std::pair{"--report", &options.report}, std::pair{"--trace", &options.trace},
                            std::pair{"--screen", &options.screen}, std::pair{"--dram-plot", &options.dramPlot}}) {
    if (!path->empty()) outputs.push_back({what, *path});
  }
  if (CheckFilesApart("qelboard", inputs, outputs, std::cerr) != ExitSuccess) return ExitUsage;

  std::unique_ptr<board::VirtualBoard> b;
  try {
    b = std::make_unique<board::VirtualBoard>(settings);
  } catch (const std::exception& e) {
    // Whatever the constructor throws is put down to the settings, hence the usage status and not
    // ExitFailure.
    std::cerr << "qelboard: cannot build the board: " << e.what() << "\n";
    return ExitUsage;
  }
  if (!options.image.path.empty()) {
    try {
      AttachImage(*b, options.image);
    } catch (const ImageBootError& e) {
      std::cerr << "qelboard: " << e.what() << "\n";
      return ExitUsage;
    }
  }
  // The trace goes to its file as the boot runs and is not kept: what the tool needs of it later
  // (the report's counts, the drawn cells) it counts on the way.
  b->trace().setRecording(false);
  // If the trace cannot be opened the boot still runs. The message stays in this string and is
  // printed, with the failure status, when the stream is finished after the actions.
  std::string traceError;
  if (!options.trace.empty()) {
    if (auto stream = board::TraceStream::open(options.trace, &traceError)) b->trace().streamTo(std::move(stream));
  }
  if (options.log) {
    // As a serial console shows the platform's status-code handler's lines: as they arrive.
    b->pei().statusCodeReports().setObserver([](const board::StatusCodeReport& r) {
      if (board::IsLogLine(r)) std::cerr << *r.text << std::endl;
    });
  }
  // A fault of an image stops the boot where it happened; report and screen are still written.
  int status = 0;
  auto* image = b->component<board::ImageEmulator>();
  try {
    b->boot();
  } catch (const board::GuestFault& e) {
    std::cerr << "qelboard: image fault: " << e.what() << "\n";
    status = ExitFailure;
  }

  // The board takes ownership and the plain pointer stays usable as long as the board lives. It is
  // added even when there are no actions.
  auto* reportsByAction = b->addComponent(std::make_unique<StatusCodeLog>());
  nlohmann::json log = nlohmann::json::array();
  if (image && status == 0) image->enterPhase("actions");
  for (const Action& action : actions) {
    // After a fault, in the boot or in an earlier action, no further action runs; the outputs
    // below are still written.
    if (status != 0) break;
    nlohmann::json entry = {{"action", action.kind}, {"argument", action.argument}};
    // The number of reports before the action marks where its own begin. With 12 before and 14
    // after the third action, reports 12 and 13 are assigned to action 2, counting from 0.
    size_t reportsBefore = b->pei().statusCodeReports().reports().size();
    try {
      b->makeCurrent();
      // The runners are asked in turn, and the first that knows the kind ends the search. If all
      // four return false, the action is refused as unavailable.
      if (!RunPciAction(*b, action, entry) && !RunModeAction(*b, action, entry) &&
          !RunConsoleAction(*b, action, entry) && !RunStatusCodeAction(*b, action, entry)) {
        throw ActionError("--" + action.kind + " is not available on this board yet");
      }
    } catch (const ActionError& e) {
      std::cerr << "qelboard: " << e.what() << "\n";
      // Unlike a fault, a bad argument leaves at once, so none of the outputs below are written.
      return ExitUsage;
    } catch (const board::GuestFault& e) {
      std::cerr << "qelboard: image fault: " << e.what() << "\n";
      status = ExitFailure;
    }
    for (size_t i = reportsBefore; i < b->pei().statusCodeReports().reports().size(); i++) {
      // log.size() is the index this action's entry is about to get, so the loop has to stay ahead
      // of the push_back. The report shows the same index beside each status code.
      reportsByAction->actionOfReport[i] = log.size();
    }
    log.push_back(entry);
  }

  // The report is put together only after the last action, so it describes the board as the
  // actions left it, not as the boot did.
  if (!options.report.empty()) {
    nlohmann::json report = nlohmann::json::object();
    AddFoundationReport(*b, report);
    AddPciReport(*b, report);
    AddDisplayReport(*b, report);
    AddConsoleReport(*b, report);
    AddBootScreenReport(*b, report);
    AddDramReport(*b, report);
    AddGraphicsReport(*b, report);
    AddImageReport(*b, report);
    // The entries are in command-line order; the action numbers beside the status codes are
    // indexes into this array.
    report["actions"] = log;
    // An action argument need not be UTF-8; the report must still be written.
    std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (WriteOutputFile("qelboard", options.report,
                        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), std::cerr) != ExitSuccess) {
      status = ExitFailure;
    }
  }
  if (!options.trace.empty()) {
    // A failure to open the file and one while writing both end up here. The stream is finished
    // before its error text is looked at, because finishing can itself set it.
    if (!b->trace().finishStream(&traceError) || !traceError.empty()) {
      std::cerr << "qelboard: " << traceError << "\n";
      status = ExitFailure;
    }
  }
  if (!options.screen.empty()) {
    std::string error;
    if (!WriteScreen(*b, options.screen, &error)) {
      std::cerr << "qelboard: " << error << "\n";
      status = ExitFailure;
    }
  }
  if (!options.dramPlot.empty()) {
    std::string error;
    if (!WriteDramPlot(*b, options.dramPlot, &error)) {
      std::cerr << "qelboard: " << error << "\n";
      status = ExitFailure;
    }
  }
  if (!options.sweepLine.empty()) {
    // Last: the warm picture it compares with is a boot of its own, on another board.
    WarmPictures warm;
    std::ofstream out(options.sweepLine, std::ios::binary | std::ios::trunc);
    // Only the settings given explicitly are passed on, not the defaults. Bytes that are not UTF-8
    // are replaced, as in the report, so that dump does not throw.
    out << BootedLine(*b, settings.explicitValues(), warm).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
        << "\n";
    // A stream that failed to open stays in the failed state and ignores the output, so one test
    // after writing covers opening as well.
    if (!out) {
      std::cerr << "qelboard: cannot write " << options.sweepLine << "\n";
      status = ExitFailure;
    }
  }
  return status;
}

}  // namespace

// CLI11 keeps references to the variables bound below and fills them in parse, so they have to
// live in this function and not in a narrower block.
int Main(int argc, char** argv) {
  CLI::App app{"qelboard: boots QelEarlyVideoPeim on the virtual board"};
  // Exactly one subcommand is required, so the order of the tests after parsing does not matter.
  app.require_subcommand(1);

  BootOptions boot;
  CLI::App* bootCommand = app.add_subcommand(
      "boot", "power on the board and run the module; actions run afterwards in command-line order");
  bootCommand->add_option("--report", boot.report, "write the boot report (JSON)");
  bootCommand->add_option("--trace", boot.trace,
                          "write every device access (CSV; gzip-compressed when the name ends in .gz)");
  bootCommand->add_option("--screen", boot.screen, "write what the monitor shows (PNG)");
  bootCommand->add_option("--dram-plot", boot.dramPlot,
                          "write the DRAM calibration sweeps the module ran (PNG)");
  bootCommand->add_option("--sweep-line", boot.sweepLine,
                          "write the line a sweep writes for this boot (JSON; docs/campaigns.md)");
  bootCommand->add_option("--config", boot.config, "board settings from a JSON object");
  bootCommand->add_option("--set", boot.settings, "board setting KEY=VALUE (repeatable)")
      ->take_all();
  bootCommand->add_flag("--log", boot.log,
                        "print the bring-up log (debug status codes with string data) to standard "
                        "error as it arrives, as a serial console shows it");
  bootCommand->add_option("--image", boot.image.path,
                          "boot this PE32 image (QelEarlyVideoPeim.efi) under the IA-32 emulator instead of "
                          "the linked-in module");
  bootCommand->add_option("--image-map", boot.image.map,
                          "the image's linker map (default: FILE.map beside the image, if there is one; none: no map)");
  bootCommand->add_option("--image-budget", boot.image.budget,
                          "instructions the image may execute before the boot stops (default 20000000000)");
  // Values are gathered per option name, which loses the order between different actions;
  // parse_order supplies it again at the end of Main.
  std::vector<std::string> actionValues[std::size(ActionOptions)];
  int64_t clearCount = 0;
  for (size_t i = 0; i < std::size(ActionOptions); i++) {
    std::string name = std::string("--") + ActionOptions[i];
    // This action takes no value, so it is a flag. The count only gives the flag something to bind
    // to; each occurrence becomes an action through parse_order.
    if (std::string(ActionOptions[i]) == "clear") {
      bootCommand->add_flag(name, clearCount, std::string("action: ") + ActionHelp[i]);
    } else {
      // Each occurrence takes exactly one value and all of them are kept. Otherwise an option
      // bound to a vector could take in the words after it, and the n-th occurrence would no
      // longer match the n-th value.
      bootCommand->add_option(name, actionValues[i], std::string("action: ") + ActionHelp[i])
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
          ->allow_extra_args(false);
    }
  }

  std::string sectionPath, decodedPath;
  CLI::App* decodeCommand = app.add_subcommand(
      "decode-section", "decode one GUID-defined section file as the module's LZMA handlers do");
  decodeCommand->add_option("SECTION", sectionPath, "the section as stored in flash")->required();
  decodeCommand->add_option("OUTPUT", decodedPath, "where the decoded bytes go")->required();

  std::string sheetPath;
  CLI::App* sheetCommand =
      app.add_subcommand("font-sheet", "draw every glyph of both fonts into one picture");
  sheetCommand->add_option("--output", sheetPath, "the PNG to write")->required();

  std::string logoImagePath, logoOutputPath, logoFingerprint;
  bool logoUnchecked = false;
  CLI::App* packLogoCommand = app.add_subcommand(
      "pack-logo", "turn a 1024x768 PNG into the logo data volume (48 strips and the fingerprint)");
  packLogoCommand->add_option("IMAGE", logoImagePath, "the picture (PNG, 1024x768)")->required();
  packLogoCommand->add_option("--output", logoOutputPath, "the volume file to write")->required();
  // The option is kept so that its count can be asked after parsing, and so that --unchecked can
  // exclude it: a volume cannot have a chosen fingerprint and be unchecked as well.
  CLI::Option* fingerprintOption = packLogoCommand->add_option(
      "--fingerprint", logoFingerprint,
      "stored fingerprint, 0xNNNN (default: the built-in main volume's default logo checksum)");
  packLogoCommand->add_flag("--unchecked", logoUnchecked, "flag 0x00: shown without comparing")
      ->excludes(fingerprintOption);

  std::string mainOutputPath;
  CLI::App* packMainCommand = app.add_subcommand(
      "pack-main", "write the main firmware volume with the default logo file");
  packMainCommand->add_option("--output", mainOutputPath, "the volume file to write")->required();

  std::string peimImagePath, peimOutputPath, peimBase;
  CLI::App* packPeimCommand = app.add_subcommand(
      "pack-peim", "wrap the module's PE32 image into its PEIM FFS file");
  packPeimCommand->add_option("--image", peimImagePath, "the PE32 image (QelEarlyVideoPeim.efi)")->required();
  packPeimCommand->add_option("--output", peimOutputPath, "the FFS file to write")->required();
  packPeimCommand->add_option("--base", peimBase,
                              "flash address where the file will sit; the image is rebased to where it "
                              "then executes (default: not rebased, aligned by the file's attribute)");

  std::string checkImagePath, checkEntry;
  CLI::App* checkPeCommand = app.add_subcommand(
      "check-pe", "check that a PE32 image can run in place as an IA-32 PEIM, and print its sizes");
  checkPeCommand->add_option("--image", checkImagePath, "the PE32 image")->required();
  checkPeCommand->add_option("--entry-rva", checkEntry, "the RVA the entry point must have");

  ExplainOptions explain;
  std::string explainFrom, explainTo;
  CLI::App* explainCommand = app.add_subcommand(
      "explain", "print a trace as a protocol analyser would: configuration cycles, VGA registers by "
                 "name, chip-window registers, waits, polls and frame-buffer runs folded");
  explainCommand->add_option("TRACE", explain.trace, "the trace (CSV, or CSV.gz)")->required();
  // Both options are kept because their text alone cannot tell a missing bound from an empty one.
  CLI::Option* fromOption = explainCommand->add_option("--from", explainFrom, "first sequence number shown");
  CLI::Option* toOption = explainCommand->add_option("--to", explainTo, "last sequence number shown");
  explainCommand->add_option("--only", explain.only, "only one kind: pci, vga, chip, flash, fb or port80");

  SweepOptions sweep;
  CLI::App* sweepCommand = app.add_subcommand(
      "sweep", "boot every point of a margining campaign, each on a board of its own, on worker processes");
  sweepCommand->add_option("CAMPAIGN", sweep.campaign, "the campaign (JSON, docs/campaigns.md)")->required();
  sweepCommand->add_option("--output", sweep.output, "the results: one JSON line per boot, in point order")->required();
  sweepCommand->add_option("--jobs", sweep.jobs, "worker processes (default: every core)")->check(CLI::Range(1u, 1024u));
  sweepCommand->add_option("--shard", sweep.shard, "K/N: boot only the K-th of N parts of the points");
  sweepCommand->add_option("--plot", sweep.plot, "draw the summary (PNG)");

  std::vector<std::string> mergeInputs;
  std::string mergeOutput, mergePlot;
  CLI::App* mergeCommand = app.add_subcommand("sweep-merge", "merge the results of a campaign's shards into one summary");
  mergeCommand->add_option("RESULTS", mergeInputs, "result files of qelboard sweep")->required();
  mergeCommand->add_option("--output", mergeOutput, "write the merged lines, in point order");
  mergeCommand->add_option("--plot", mergePlot, "draw the summary (PNG)");

  CLI::App* settingsCommand =
      app.add_subcommand("settings", "list every board setting with its kind, default and meaning");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help or the error message. A request for help gives 0 and stays a success;
    // CLI11's various error codes all become ExitUsage.
    return app.exit(e) == 0 ? 0 : ExitUsage;
  }

  if (sweepCommand->parsed()) return SweepCommand(sweep, std::cout, std::cerr);
  if (mergeCommand->parsed()) return SweepMergeCommand(mergeInputs, mergeOutput, mergePlot, std::cout, std::cerr);
  if (decodeCommand->parsed()) return DecodeSectionCommand(sectionPath, decodedPath, std::cerr);
  if (sheetCommand->parsed()) return FontSheetCommand(sheetPath, std::cerr);
  if (packLogoCommand->parsed()) {
    PackLogoFingerprint fingerprint;
    fingerprint.unchecked = logoUnchecked;
    // Asking the count tells an option left out, where the value stays unset and the default
    // applies, from one given with text that does not parse, which is an error.
    if (fingerprintOption->count() != 0) {
      fingerprint.value = ParseFingerprint(logoFingerprint);
      if (!fingerprint.value) {
        std::cerr << "pack-logo: --fingerprint expects a 16-bit value such as 0x1A2B, got '"
                  << board::Excerpt(logoFingerprint) << "'\n";
        return ExitUsage;
      }
    }
    return PackLogoCommand(logoImagePath, logoOutputPath, fingerprint, std::cerr);
  }
  if (packMainCommand->parsed()) return PackMainCommand(mainOutputPath, std::cerr);
  // Both commands take one optional address, --base for one and --entry-rva for the other, so the
  // parsing is shared. Empty text leaves the address unset.
  if (packPeimCommand->parsed() || checkPeCommand->parsed()) {
    const std::string& addressText = packPeimCommand->parsed() ? peimBase : checkEntry;
    std::optional<uint32_t> address;
    if (!addressText.empty()) {
      address = ParseAddress(addressText);
      if (!address) {
        std::cerr << "qelboard: expected a 32-bit address such as 0x00820000, got '" << board::Excerpt(addressText)
                  << "'\n";
        return ExitUsage;
      }
    }
    if (checkPeCommand->parsed()) return CheckPeCommand(checkImagePath, address, std::cout, std::cerr);
    return PackPeimCommand(peimImagePath, peimOutputPath, address, std::cout, std::cerr);
  }
  if (explainCommand->parsed()) {
    // Digits only: a conversion that took -1 would wrap it to the last row there could be.
    for (auto [option, text, bound] : {std::tuple{fromOption, &explainFrom, &explain.from},
                                       std::tuple{toOption, &explainTo, &explain.to}}) {
      // A bound that was not given stays unset, which leaves that end of the trace open.
      if (option->count() == 0) continue;
      *bound = board::ParseUintAtMost(*text, UINT64_MAX);
      // An unset result can only mean text that is not a number or is too large, since options
      // left out were skipped above.
      if (!*bound) {
        std::cerr << "explain: " << option->get_name() << " expects a row number (decimal digits, or 0x and hex "
                  << "digits), got '" << board::Excerpt(*text) << "'\n";
        return ExitUsage;
      }
    }
    return ExplainCommand(explain, std::cout, std::cerr);
  }
  if (settingsCommand->parsed()) {
    // The list is printed as a Markdown table, so a vertical bar inside a cell would split it into
    // two columns.
    std::cout << "| key | values | default | meaning |\n|---|---|---|---|\n";
    for (const board::SettingDefinition& entry : board::AllSettingDefinitions()) {
      std::string key = entry.pattern;
      // Turns the key's regular expression into readable text: a[0-9]+\.b becomes aN.b. The
      // replacements do not contain the text searched for, so both inner loops come to an end.
      for (std::string from : {std::string("\\."), std::string("[0-9]+")}) {
        for (size_t at; (at = key.find(from)) != std::string::npos;) {
          key.replace(at, from.size(), from == "[0-9]+" ? "N" : ".");
        }
      }
      std::string kind = entry.kind;
      // A list of choices loses its prefix: enum:a|b is printed as a, b and enum-or-path:a|b as a,
      // b, FILE. The lengths 5 and 13 are those of the two prefixes, and FILE must be added before
      // the bars are replaced.
      if (kind.rfind("enum:", 0) == 0) kind = kind.substr(5);
      if (kind.rfind("enum-or-path:", 0) == 0) kind = kind.substr(13) + "|FILE";
      for (size_t at; (at = kind.find('|')) != std::string::npos;) kind.replace(at, 1, ", ");
      // A setting may have no default; its null pointer is printed as an empty cell.
      std::cout << "| `" << key << "` | " << kind << " | " << (entry.defaultValue ? entry.defaultValue : "")
                << " | " << entry.description << " |\n";
    }
    return 0;
  }
  if (bootCommand->parsed()) {
    std::vector<Action> actions;
    // Counts how often each action has been seen, to pick its next value. For --print A --event B
    // --print C the values are stored as A, C and B, and the walk gives print A, event B, print C.
    std::map<std::string, size_t> used;
    for (CLI::Option* option : bootCommand->parse_order()) {
      std::string name = option->get_name(false, true);
      // Action kinds are written without dashes, and so are the names compared with below.
      if (name.rfind("--", 0) == 0) name = name.substr(2);
      for (size_t i = 0; i < std::size(ActionOptions); i++) {
        // Options such as --report appear in the parse order too; they match no action name and
        // add nothing.
        if (name != ActionOptions[i]) continue;
        size_t n = used[name]++;
        std::string value = name == "clear" ? "" : (n < actionValues[i].size() ? actionValues[i][n] : "");
        actions.push_back(Action{name, value});
      }
    }
    return RunBoot(boot, actions);
  }
  return ExitUsage;
}

}  // namespace qelboard
