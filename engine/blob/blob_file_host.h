// TBlobFileHost: the narrow view the blob file has of the data file that owns it.
#pragma once

namespace kestrel::engine {

// The services the blob file needs from the data file that owns it.
class TBlobFileHost {
 public:
  virtual ~TBlobFileHost() = default;
  // Before reading blocks that are not cached: takes read access when strict
  // change detection is off (which runs the change check) or runs the change
  // check; returns true when the table was found changed.
  virtual bool PrepareUncachedRead() = 0;
  virtual bool StrictChangeDetection() const = 0;
  // Before the first use of a block read ahead: whether another user may
  // have posted since it was read (a look at an update counter).
  virtual bool PostedSinceReadAhead() { return false; }
};

}  // namespace kestrel::engine
