// Which way a batch answers its next piece of kept lines: on the threads, or on the
// main thread alone. Such lines cost little each, and where the processors are shared
// with other machines, handing them to threads can cost more than it brings (in such
// minutes here, 15 threads took longer than one). So a piece goes the way that took
// less time per byte of input lately, and now and then the other way, to see whether
// that has changed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace pelmora::lookup {

class PaceChoice {
 public:
  struct Way {
    bool alone;  // on the main thread alone, not on the threads
    bool timed;  // its time tells how that way goes: give it to Note
  };

  // The first pieces on the threads also fault in the pages of their buffers, which a
  // piece alone then finds ready.
  static constexpr std::size_t kWarmPieces = 2;
  // Alone, the threads are tried again this often, for two pieces: the first after a
  // time alone may have to wake them.
  static constexpr std::size_t kTryThreadsEvery = 64;
  // On the threads, one piece goes alone once they are timed, and then only when they
  // have gone this much slower than their best, at most once in kTryAloneGap pieces:
  // where they keep their pace, a piece alone only costs (two to three times as long
  // for JSON lines here, whose times on the threads move by a third from piece to
  // piece).
  static constexpr double kSlowed = 1.5;
  static constexpr std::size_t kTryAloneGap = 48;

  Way Next() {
    const std::size_t n = pieces_++;
    bool alone = false;
    if (n >= kWarmPieces && recent_[0].Known()) {
      if (!recent_[1].Known()) {
        alone = true;
      } else if (AloneBetter()) {
        alone = n % kTryThreadsEvery >= 2;
      } else if (recent_[0].Typical() > kSlowed * recent_[0].Best() && n >= next_alone_try_) {
        alone = true;
        next_alone_try_ = n + kTryAloneGap;
      }
    }
    const bool timed = n >= kWarmPieces && (alone || !last_alone_);
    last_alone_ = alone;
    return {alone, timed};
  }

  // The time per byte of a piece that Next() gave as timed.
  void Note(bool alone, double ns_per_byte) { recent_[alone ? 1 : 0].Add(ns_per_byte); }

 private:
  // The last three times of one way; their median, so that one piece held up by a
  // preempted thread does not turn the choice.
  class Recent {
   public:
    bool Known() const { return count_ > 0; }
    void Add(double value) {
      times_[count_++ % times_.size()] = value;
      best_ = count_ == 1 ? Typical() : std::min(best_, Typical());
    }
    // The least that Typical() has been.
    double Best() const { return best_; }
    double Typical() const {
      if (count_ == 1) return times_[0];
      if (count_ == 2) return (times_[0] + times_[1]) / 2;
      auto sorted = times_;
      std::sort(sorted.begin(), sorted.end());
      return sorted[1];
    }

   private:
    std::array<double, 3> times_{};
    std::size_t count_ = 0;
    double best_ = 0;
  };

  bool AloneBetter() const { return recent_[1].Typical() < recent_[0].Typical(); }

  std::size_t pieces_ = 0;
  std::size_t next_alone_try_ = 0;
  bool last_alone_ = false;
  std::array<Recent, 2> recent_;  // on the threads, alone
};

}  // namespace pelmora::lookup
