/*
 * Settles the options for a recording or a replay, then builds the tap that writes or plays it.
 * replayOptions has to run first: it picks the seed of a recording and loads the replay, and
 * replayTap then copies the options into a header or moves the loaded replay into the player. With
 * neither option given, the options come back unchanged and there is no tap.
 */
#include "game/replay_setup.h"

#include <chrono>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/fingerprint.h"

namespace dustup {

std::unique_ptr<tFrameTap> replayTap(const tOptions& options, tReplay* replay) {
  tReplay header;
  header.seed = options.seed;
  header.fixedDt = options.fixedDt;
  header.classic = options.classic;
  header.players = uint8_t(options.players);
  header.matchLength = uint8_t(options.matchLength);
  header.volume = uint8_t(options.volume);
  header.mute = options.mute;
  header.keys = options.keys;
  if (!options.record.empty()) return std::make_unique<tReplayRecorder>(options.record, header, worldFingerprint);
  if (options.replay.empty()) return nullptr;
  // The caller's replay is moved from here, so it must not be read afterwards.
  return std::make_unique<tReplayPlayer>(options.replay, std::move(*replay), worldFingerprint);
}

tOptions replayOptions(tOptions o, tReplay& replay) {
  if (!o.record.empty() && !o.replay.empty()) throw tUserError("--record and --replay do not go together");
  if (!o.record.empty() && !o.seeded) {
    o.seeded = true;
    o.seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  }
  if (o.replay.empty()) return o;
  if (!o.inputScript.empty()) throw tUserError("--replay plays the recorded input; it takes no --input");
  replay = loadReplay(o.replay);
  // An explicit seed or fixed step may repeat the recorded value but not contradict it: --seed 7
  // passes only for a replay recorded with seed 7.
  if (o.seeded && o.seed != replay.seed)
    throw tUserError(format("The replay %s was recorded with --seed %d", {o.replay, replay.seed}));
  if (o.fixedDt > 0 && o.fixedDt != replay.fixedDt)
    throw tUserError(replay.fixedDt > 0 ? format("The replay %s was recorded with --fixed-dt %7f", {o.replay, double(replay.fixedDt)})
                                        : format("The replay %s was recorded with measured frame times", {o.replay}));
  o.seeded = true;
  o.seed = replay.seed;
  o.fixedDt = replay.fixedDt;
  o.classic = replay.classic;
  o.players = replay.players;
  o.matchLength = replay.matchLength;
  o.volume = replay.volume;
  o.mute = replay.mute;
  o.keys = replay.keys;
  o.noConfig = true;  // a replay changes no settings
  o.frames = -1;
  return o;
}

}  // namespace dustup
