#include "board/emulator/ImageEmulator.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "QelEarlyVideo/QelEarlyVideoPeim/chip/ChipInit.h"
#include "board/emulator/PiBridge.h"
#include "board/emulator/ProviderHooks.h"
#include "board/flash/FlashDevice.h"

namespace board {
namespace {

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

GuestImage PlaceImage(VirtualBoard& board, const ImageBootConfig& config) {
  auto* flash = board.component<FlashDevice>();
  if (!flash) throw std::runtime_error("image boot: the board has no flash");
  flash->program(config.fileAddress, config.peimFile);
  // The PE32 data starts where its MZ signature is, past the file's header and pad sections.
  std::span<const uint8_t> file(config.peimFile);
  for (size_t at = 0; at + 2 <= file.size(); at += 8) {
    if (file[at] != 'M' || file[at + 1] != 'Z') continue;
    try {
      GuestImage image = GuestImage::Read(file.subspan(at));
      if (image.base == config.fileAddress + at) return image;
    } catch (const GuestImageError&) {
    }
  }
  throw GuestImageError("the PEIM file holds no image rebased to where it sits");
}

}  // namespace

ImageEmulator::ImageEmulator(VirtualBoard& board, ImageBootConfig config)
    : board_(board), config_(std::move(config)), image_(PlaceImage(board, config_)) {
  if (config_.map) config_.map->relocate(image_.base);
  cpu_ = std::make_unique<GuestCpu>(board, image_, config_.stackBytes ? config_.stackBytes : DefaultStackBytes,
                                    config_.instructionBudget ? config_.instructionBudget : DefaultInstructionBudget);
  cpu_->setLinkMap(config_.map ? &*config_.map : nullptr);
  bridge_ = std::make_unique<PiBridge>(*cpu_);
  cpu_->setBeforeRun([this] { bridge_->sync(); });
  hooks_ = std::make_unique<ProviderHooks>(*cpu_, config_.map ? &*config_.map : nullptr);
  markPhases();
  phases_.push_back({"start_up", 0});
  board.setEntryPoint([this](EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
    enterPhase("start_up");
    inEntry_ = true;
    struct Leave {
      ImageEmulator* self;
      ~Leave() {
        self->inEntry_ = false;
        self->enterPhase("platform");
      }
    } leave{this};
    return static_cast<EFI_STATUS>(cpu_->call(image_.entry, {config_.fileAddress, bridge_->guestServices()}));
  });
}

ImageEmulator::~ImageEmulator() = default;

// With a link map, the bring-up's steps start phases of their own while the entry point runs.
void ImageEmulator::markPhases() {
  if (!config_.map) return;
  for (const char* name : {"InitializeChip", "SetMode", "ApplyBootScreenPolicy", "ShowFullScreenLogo"}) {
    std::optional<uint32_t> at = config_.map->find(name);
    if (!at || !image_.contains(*at)) continue;
    marks_.push_back(std::make_unique<Mark>(Mark{this, name}));
    uc_hook h;
    uc_hook_add(cpu_->engine(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(&OnPhaseMark), marks_.back().get(), *at, *at);
  }
}

void ImageEmulator::OnPhaseMark(uc_engine*, uint64_t, uint32_t, void* user) {
  auto* mark = static_cast<Mark*>(user);
  ImageEmulator* self = mark->owner;
  if (!self->inEntry_) return;
  if (mark->name == "InitializeChip") {
    uint32_t esp = self->cpu_->reg(UC_X86_REG_ESP);
    const uint8_t* phase = self->cpu_->hostPointer(esp + 8, 1);
    self->enterPhase(phase && *phase == CHIP_INIT_MEMORY ? "memory" : "chip_enable");
  } else if (mark->name == "SetMode") {
    self->enterPhase("mode");
  } else if (mark->name == "ShowFullScreenLogo") {
    // The logo is the policy's largest step; what follows its return is the policy's again.
    uint32_t esp = self->cpu_->reg(UC_X86_REG_ESP);
    if (const uint8_t* cell = self->cpu_->hostPointer(esp, 4)) {
      uint32_t back;
      std::memcpy(&back, cell, 4);
      self->cpu_->onceAt(back, [self] { self->enterPhase("boot_screen"); });
    }
    self->enterPhase("logo");
  } else {
    self->enterPhase("boot_screen");
  }
}

void ImageEmulator::enterPhase(const std::string& name) {
  uint64_t now = cpu_->executed();
  phases_[phase_].second += now - phaseStart_;
  phaseStart_ = now;
  for (size_t i = 0; i < phases_.size(); i++) {
    if (phases_[i].first == name) {
      phase_ = i;
      return;
    }
  }
  phases_.push_back({name, 0});
  phase_ = phases_.size() - 1;
}

std::optional<uint32_t> ImageEmulator::symbol(const std::string& name) const {
  if (!config_.map) return std::nullopt;
  std::optional<uint32_t> at = config_.map->find(name);
  if (at && !image_.contains(*at)) return std::nullopt;
  return at;
}

nlohmann::json ImageEmulator::report() {
  enterPhase(phases_[phase_].first);
  nlohmann::json phases = nlohmann::json::object();
  for (const auto& [name, count] : phases_) phases[name] = count;
  nlohmann::json j = {
      {"path", config_.path},
      {"link_map", config_.map ? nlohmann::json(config_.mapPath) : nlohmann::json(nullptr)},
      {"file_address", Hex(config_.fileAddress)},
      {"image_base", Hex(image_.base)},
      {"entry", Hex(image_.entry)},
      {"stack_bytes", cpu_->stackTop() - cpu_->stackBase()},
      {"instructions", {{"total", cpu_->executed()}, {"phases", phases}}},
      {"max_stack_bytes", cpu_->maxStackBytes()},
      {"unattributed_accesses", cpu_->unattributed},
      {"flash_reads_traced", hooks_->flashReadsTraced()},
      {"provider_sites",
       {{"cli", hooks_->count(ProviderHooks::Kind::InterruptsOff)},
        {"sti", hooks_->count(ProviderHooks::Kind::RestoreSti)},
        {"restore_branches", hooks_->count(ProviderHooks::Kind::RestoreBranch)},
        {"pause", hooks_->count(ProviderHooks::Kind::Pause)},
        {"mm7_reads", hooks_->count(ProviderHooks::Kind::Mm7Read)},
        {"mm7_writes", hooks_->count(ProviderHooks::Kind::Mm7WriteStart)}}},
  };
  if (const auto& f = cpu_->fault()) {
    j["fault"] = {{"kind", GuestFaultName(f->kind())}, {"eip", Hex(f->eip())}, {"trace_row", f->traceRow()},
                  {"message", f->what()}};
  } else {
    j["fault"] = nullptr;
  }
  return j;
}

}  // namespace board
