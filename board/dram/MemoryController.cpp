/*
 * Owns the controller's registers and plays out its two timed steps, the configuration start and
 * the interface start. No timer runs: a start stores the time it will be done, and
 * resolvePending() compares that with the clock, so code that depends on the outcome must call it
 * first. Changes raise version_, and judgeDataPath() asks the class model for the data path and
 * records the version it judged. The class model also adds its own registers and is told when an
 * interface start ends.
 */
#include "board/dram/MemoryController.h"

#include <cstdio>

#include "QelEarlyVideo/QelEarlyVideoPeim/platform/BuildSettings.h"
#include "board/chip/ChipRegisterNames.h"
#include "board/chip/SystemControl.h"

namespace board {
namespace {

constexpr uint32_t MemoryControllerBase = 0x1E6E0000;
// Seeds the soft-edge dice apart from the eye drawn from the same seed.
constexpr uint64_t DiceSalt = 0xD1CE5EEDull;

std::string McName(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "MC 0x%02X", offset);
  return text;
}

}  // namespace

MemoryController::MemoryController(const MemoryControllerConfig& config, const BoardClock& clock,
                                   SystemControl& sc, UnmodelledAccesses* unmodelled)
    : config_(config),
      clock_(clock),
      class_(DramClassOf(config.revision)),
      block_(MemoryControllerBase, MemoryControllerKey, unmodelled),
      dice_(config.seed ^ DiceSalt),
      engine_(*this, config.engineFault) {
  block_.ignoreKeys(config.ignoreKeys);
  // The order matters: the class model installs last because it defines some of these offsets
  // again, as EarlyTraining does with MC 0x14, 0x24 and 0x120.
  defineCommonRegisters();
  engine_.install(block_.table());
  DramTrainingInputs inputs;
  inputs.mc = this;
  inputs.sc = &sc;
  training_ = MakeDramTraining(inputs);
  training_->install(*this);
  // MC 0x7C powers on with what the board fits (the revision-0x20 class reads its memory-clock
  // choice there before anything writes it).
  block_.preset(mc::TestPattern, config.testPatternPowerOn);
  if (config.memoryRunning && class_ != DramClass::None) {
    // The BMC started the memory: its interface runs, its start-up step is done, and the class
    // model sets up the rest of what that initialisation leaves.
    running_ = true;
    configDoneAt_ = 0;
    configDone_ = true;
    training_->powerOnWarm(*this);
  }
}

void MemoryController::defineCommonRegisters() {
  RegisterTable& t = block_.table();
  // Plain registers for the whole range first; the definitions below then give some of them
  // behaviour.
  for (uint32_t offset = mc::Config; offset <= mc::Measurement; offset += 4) {
    t.define(Register(offset, McName(offset)));
  }
  // The done bit is kept out of the writable mask and added on reading from configDone_, so
  // software cannot set it.
  t.define(Register(mc::Config, "MC 0x04 configuration").writable(~mc::ConfigStartDone)
                .onRead([this](uint32_t held) {
              resolvePending();
              return held | (configDone_ ? mc::ConfigStartDone : 0);
            })
                .onWrite([this](uint32_t before, uint32_t value) {
              // Only a change of the request bit from 0 to 1 starts the wait, and once the step is
              // done further requests do nothing.
              if ((value & mc::ConfigStartRequest) && !(before & mc::ConfigStartRequest) && !configDone_) {
                configDoneAt_ = now() + StartDoneNs;
              }
            }));
  t.define(Register(mc::Interface, "MC 0x60 interface control")
                .onRead([this](uint32_t) {
              resolvePending();
              // Read again from the table, because resolvePending() may just have cleared the
              // start bit that the value passed in still carries.
              return block_.table().held(mc::Interface);
            })
                .onWrite([this](uint32_t before, uint32_t value) { interfaceWritten(before, value); }));
  t.define(Register(mc::PhyControl, "MC 0x120 PHY control"));
  t.define(Register(mc::PhyStatus, "MC 0x300 PHY status").readOnly());

  if (class_ == DramClass::Early) {
    t.define(Register(mc::EarlyAccess, "MC 0x100 early access key").readOnly()
                .onRead([this](uint32_t) { return earlyKeyAccepted_ ? uint32_t{EarlyAccessKey} : 0u; })
                .onWrite([this](uint32_t, uint32_t value) {
                // Any other value written takes the acceptance back, and with it the second
                // opening below.
                earlyKeyAccepted_ = !config_.ignoreKeys && value == EarlyAccessKey;
              })
                .unguarded());
    t.define(Register(0x108, "MC 0x108"));
    t.define(Register(mc::EarlyHandshake, "MC 0x140 handshake scratch"));
    block_.setSecondOpening([this] { return earlyKeyAccepted_; });
  }
}

void MemoryController::setConfigWritable(uint32_t mask) {
  RegisterDefinition definition = *block_.table().definition(mc::Config);
  // The held value is carried across the new definition. The register must already be defined,
  // since the lookup is dereferenced unchecked.
  uint32_t held = block_.table().held(mc::Config);
  definition.writableMask = mask & ~mc::ConfigStartDone;
  block_.table().define(definition);
  block_.table().setHeld(mc::Config, held);
}

void MemoryController::write(uint32_t offset, uint32_t value, uint32_t byteMask) {
  // Steps that are already due finish before this write, so they are judged with the registers as
  // they stood.
  resolvePending();
  // A refused write changes neither the version nor the judged state.
  if (!block_.write(offset, value, byteMask)) return;
  version_++;
  // Refresh starting or stopping dates the stored data: judged at once, not at the next access.
  if (offset == mc::Refresh || offset == mc::Config || offset == mc::RefreshTiming || offset == mc::Interface ||
      offset == mc::TimingB) {
    judgeDataPath();
  }
}

void MemoryController::interfaceWritten(uint32_t before, uint32_t value) {
  // A start needs bit 0 to go from 0 to 1. It stops a running interface at once and clears earlier
  // failure bits; writing the whole word as 0 abandons a start or stops the interface.
  if ((value & mc::InterfaceStart) && !(before & mc::InterfaceStart)) {
    starting_ = true;
    running_ = false;
    starts_++;
    startDoneAt_ = now() + InterfaceStartNs;
    block_.table().setHeld(mc::PhyStatus, block_.table().held(mc::PhyStatus) & ~mc::PhyStartFailed);
  } else if (value == 0) {
    starting_ = false;
    running_ = false;
  } else if (starting_) {
    // The start runs on; bit 0 is the hardware's until it is done.
    block_.table().setHeld(mc::Interface, block_.table().held(mc::Interface) | mc::InterfaceStart);
  }
}

void MemoryController::resolvePending() {
  if (!configDone_ && now() >= configDoneAt_) {
    configDone_ = true;
    version_++;
    judgeDataPath();
  }
  if (!starting_ || now() < startDoneAt_) return;
  starting_ = false;
  RegisterTable& t = block_.table();
  // The cleared start bit is what tells polling software that the start has ended, whether it
  // worked or failed.
  t.setHeld(mc::Interface, t.held(mc::Interface) & ~mc::InterfaceStart);
  // starts_ already counts this start. With interfaceFailures at 2, the first start fails with bit
  // 17, the second with bit 19, and the third runs.
  if (starts_ <= config_.interfaceFailures) {
    t.setHeld(mc::PhyStatus, t.held(mc::PhyStatus) | ((starts_ & 1) ? 1u << 17 : 1u << 19));
    running_ = false;
  } else {
    running_ = true;
  }
  version_++;
  // The model hears the result before the judgement, as its dataPath() may depend on it; the
  // version is raised earlier so that the judgement counts as current.
  training_->interfaceStarted(running_);
  judgeDataPath();
}

bool MemoryController::interfaceRunning() {
  resolvePending();
  return running_;
}

void MemoryController::judgeDataPath() {
  judged_.state = training_->dataPath();
  // UINT64_MAX means that no decay is running. The time is taken when decay is first seen and kept
  // through later judgements, so repeated writes do not make the data look fresh.
  if (!judged_.state.holdsData || !judged_.state.decays) {
    unrefreshedSince_ = UINT64_MAX;
  } else if (unrefreshedSince_ == UINT64_MAX) {
    unrefreshedSince_ = now();
  }
  judged_.failingBits = judged_.state.failingBits();
  judged_.softBits = judged_.state.softBits();
  judgedVersion_ = version_;
}

}  // namespace board
