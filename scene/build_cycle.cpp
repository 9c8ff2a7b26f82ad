#include "scene/build_cycle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "scene/draw.h"
#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_state.h"

namespace quindle {

namespace {

constexpr int HoldSteps = 50;  // 50 x 100 ms: five seconds
constexpr unsigned HoldStepMs = 100;
constexpr unsigned WipeStepMs = 1;
// Screen pixels added on every side of a node's projected bounds: rounding,
// and the smoothed 1.5-pixel lines of wires and silhouettes.
constexpr int BoundsMargin = 2;

TPixelRect Whole(const BuildSurface& surface) {
  return {0, 0, static_cast<int>(surface.Width()), static_cast<int>(surface.Height())};
}

// Step i of the wipe: the top row 2i and the bottom row B - 2i, B being the
// first odd row at or below the lower edge (rows outside the surface change
// nothing). Draws them and returns what changed.
TDamage WipeRows(BuildSurface& surface, bool clearScreen, long long i) {
  const auto width = static_cast<int>(surface.Width());
  const auto height = static_cast<long long>(surface.Height());
  const long long firstBottom = height % 2 == 0 ? height + 1 : height;
  const auto top = static_cast<int>(2 * i);
  const auto bottom = static_cast<int>(firstBottom - 2 * i);
  TDamage changed;
  for (const int row : {top, bottom}) {
    const TPixelRect rect{0, row, width, row + 1};
    if (clearScreen) {
      surface.FillBlack(rect);
    } else {
      surface.CopyFromSnapshot(rect);
    }
    changed.Add(rect.Clipped(width, static_cast<int>(height)));
  }
  return changed;
}

long long WipeStepCount(const BuildSurface& surface) { return static_cast<long long>(surface.Height()) / 2 + 1; }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// --- TPixelRect ---------------------------------------------------------------

TPixelRect TPixelRect::Union(const TPixelRect& other) const {
  if (other.Empty()) return *this;
  if (Empty()) return other;
  return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
          std::max(Bottom, other.Bottom)};
}

TPixelRect TPixelRect::Clipped(int width, int height) const {
  const TPixelRect r{std::max(Left, 0), std::max(Top, 0), std::min(Right, width), std::min(Bottom, height)};
  return r.Empty() ? TPixelRect{} : r;
}

bool TPixelRect::operator==(const TPixelRect& other) const {
  if (Empty() && other.Empty()) return true;
  return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
}

// --- TDamage --------------------------------------------------------------------

namespace {

long long AreaOf(const TPixelRect& r) {
  return r.Empty() ? 0 : static_cast<long long>(r.Right - r.Left) * (r.Bottom - r.Top);
}

// Overlapping or sharing an edge: their union covers nothing the two do not.
bool Touch(const TPixelRect& a, const TPixelRect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

}  // namespace

void TDamage::Add(const TPixelRect& rect) {
  if (rect.Empty()) return;
  TPixelRect joined = rect;
  // Every part the new one touches joins it; the joined one may touch more.
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 0; i < count_; ++i) {
      if (!Touch(rects_[i], joined)) continue;
      joined = joined.Union(rects_[i]);
      rects_[i] = rects_[--count_];
      merged = true;
      break;
    }
  }
  if (count_ < Capacity) {
    rects_[count_++] = joined;
    return;
  }
  int best = 0;
  long long growth = -1;
  for (int i = 0; i < count_; ++i) {
    const long long g = AreaOf(rects_[i].Union(joined)) - AreaOf(rects_[i]);
    if (growth < 0 || g < growth) {
      growth = g;
      best = i;
    }
  }
  const TPixelRect grown = rects_[best].Union(joined);
  rects_[best] = rects_[--count_];
  Add(grown);  // it may touch others now
}

void TDamage::Add(const TDamage& other) {
  for (const TPixelRect& r : other) Add(r);
}

TPixelRect TDamage::Bounds() const {
  TPixelRect all;
  for (const TPixelRect& r : *this) all = all.Union(r);
  return all;
}

long long TDamage::Area() const {
  long long area = 0;
  for (const TPixelRect& r : *this) area += AreaOf(r);
  return area;
}

unsigned BuildSurface::DrawBuffer() { return GL_FRONT; }

void TFramePacer::Show(bool now) {
  if (pending_.Empty()) return;
  const double at = SteadySeconds();
  if (!now && last_ >= 0 && at - last_ < FrameSeconds) return;
  surface_.Present(pending_);
  pending_.Clear();
  last_ = at;
}

void BuildSurface::Present(const TDamage&) { glFlush(); }

const char* PhaseName(TRunPhase phase) {
  switch (phase) {
    case TRunPhase::Growing: return "growing";
    case TRunPhase::Saving: return "saving";
    case TRunPhase::Holding: return "holding";
    case TRunPhase::Wiping: return "wiping";
    case TRunPhase::Done: return "done";
  }
  return "";
}

// --- TBuildRun ----------------------------------------------------------------

TBuildRun::TBuildRun(BuildSurface& surface, TGrowth& growth, const TSceneSettings& settings, TRunEnd end)
    : surface_(surface), growth_(growth), settings_(settings), end_(end), run_(BeginRun(growth, settings)) {
  glDrawBuffer(surface_.DrawBuffer());  // GL_FRONT unless the surface keeps a back buffer
  SetupProjection(surface_.Width(), surface_.Height());
  SetupCamera(run_);
  SetupSceneState(surface_, settings_, run_.Diagonal);
  glViewport(0, 0, static_cast<GLsizei>(surface_.Width()), static_cast<GLsizei>(surface_.Height()));
  glGetDoublev(GL_PROJECTION_MATRIX, projection_);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView_);
  quadric_ = gluNewQuadric();
  if (quadric_ != nullptr) gluQuadricDrawStyle(quadric_, settings_.Wireframe ? GLU_SILHOUETTE : GLU_FILL);
}

TBuildRun::~TBuildRun() { EndGrowth(); }

void TBuildRun::EndGrowth() {
  if (quadric_ != nullptr) gluDeleteQuadric(quadric_);
  quadric_ = nullptr;
}

TRunPhase TBuildRun::AfterGrowth() const {
  if (!end_.Finishes) return TRunPhase::Done;
  return settings_.SaveWallpaper ? TRunPhase::Saving : TRunPhase::Holding;
}

TBuildStep TBuildRun::Step() {
  TBuildStep step;
  switch (phase_) {
    case TRunPhase::Growing:
      step = Grow();
      break;
    case TRunPhase::Saving:
      phase_ = TRunPhase::Holding;
      break;
    case TRunPhase::Holding:
      step.WaitMs = HoldStepMs;
      if (++holdTicks_ == HoldSteps) phase_ = TRunPhase::Wiping;
      break;
    case TRunPhase::Wiping:
      step = Wipe();
      break;
    case TRunPhase::Done:
      break;
  }
  step.Next = phase_;
  if (!startShown_ && step.Drew) {
    // The run's start put a backdrop over the whole surface.
    startShown_ = true;
    step.Changed = Whole(surface_);
  }
  return step;
}

TBuildStep TBuildRun::Grow() {
  TBuildStep step;
  if (!GrowNextNode(growth_, settings_, turn_)) {
    // No place left: the growth ends with nothing drawn.
    EndGrowth();
    phase_ = AfterGrowth();
    return step;
  }
  const TNode& newest = growth_.Newest();
  glPushMatrix();
  glTranslated(newest.X, newest.Y, newest.Z);
  DrawNode(quadric_, newest, run_, settings_, turn_);
  glPopMatrix();
  DrawLinks(quadric_, growth_, run_, settings_);
  step.Drew = true;
  step.Changed = NodeBounds();
  if (growth_.NodeCount() == run_.TargetCount) {
    EndGrowth();
    phase_ = AfterGrowth();
  }
  return step;
}

TBuildStep TBuildRun::Wipe() {
  TBuildStep step;
  step.Changed = WipeRows(surface_, settings_.ClearScreen, wipeStep_);
  step.Drew = true;
  step.WaitMs = WipeStepMs;
  if (++wipeStep_ == WipeStepCount(surface_)) phase_ = TRunPhase::Done;
  return step;
}

TPixelRect TBuildRun::NodeBounds() const {
  const int width = static_cast<int>(surface_.Width()), height = static_cast<int>(surface_.Height());
  // Model-space boxes: the node's shape turned any way fits in a ball of
  // NodeSize * sqrt(3) (the cube's corners), and each link lies between the
  // two nodes' centres, a rod being RodRadius thick about that line.
  const TNode& n = growth_.Newest();
  const double shape = settings_.NodeSize * std::sqrt(3.0) + RodRadius;
  TPoint3D low = Point3D(n.X - shape, n.Y - shape, n.Z - shape);
  TPoint3D high = Point3D(n.X + shape, n.Y + shape, n.Z + shape);
  for (const std::int32_t k : growth_.Neighbours()) {
    const TNode& to = growth_.Nodes()[static_cast<std::size_t>(k)];
    low = Point3D(std::min(low.X, to.X - RodRadius), std::min(low.Y, to.Y - RodRadius), std::min(low.Z, to.Z - RodRadius));
    high = Point3D(std::max(high.X, to.X + RodRadius), std::max(high.Y, to.Y + RodRadius),
                   std::max(high.Z, to.Z + RodRadius));
  }
  // The box's eight corners through the run's camera and projection. A
  // corner at or behind the eye has no place on the screen: then the whole
  // surface. In front of it, the projected corners bound the projected box.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const double p[4] = {corner & 1 ? high.X : low.X, corner & 2 ? high.Y : low.Y, corner & 4 ? high.Z : low.Z, 1};
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = modelView_[r] * p[0] + modelView_[4 + r] * p[1] + modelView_[8 + r] * p[2] + modelView_[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection_[r] * eye[0] + projection_[4 + r] * eye[1] + projection_[8 + r] * eye[2] + projection_[12 + r] * eye[3];
    if (!(clip[3] > 1e-6)) return Whole(surface_);
    const double x = (clip[0] / clip[3] + 1) / 2 * width;
    const double y = (1 - clip[1] / clip[3]) / 2 * height;  // rows from the top
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // Far outside the surface (or not a number): clipping decides.
  const auto pixel = [](double v, double lo, double hi) { return static_cast<int>(std::clamp(v, lo, hi)); };
  const double lo = -1.0 - BoundsMargin, hiX = width + 1.0 + BoundsMargin, hiY = height + 1.0 + BoundsMargin;
  const TPixelRect bounds{pixel(std::floor(minX) - BoundsMargin, lo, hiX), pixel(std::floor(minY) - BoundsMargin, lo, hiY),
                          pixel(std::ceil(maxX) + BoundsMargin, lo, hiX), pixel(std::ceil(maxY) + BoundsMargin, lo, hiY)};
  return bounds.Clipped(width, height);
}

// --- the Windows hosts' loop --------------------------------------------------

TRunValues BuildOnce(BuildSurface& surface, BuildHost& host, TGrowth& growth, const TSceneSettings& settings) {
  host.ClearRestartRequest();
  TBuildRun run(surface, growth, settings, host.RunEnd());
  TFramePacer wipe(surface);
  for (;;) {
    const TRunPhase phase = run.Phase();
    if (phase == TRunPhase::Done) return run.Values();
    // Every phase after the growth begins each of its steps with the stop
    // test: a stopped run saves, holds and wipes no more.
    if (phase != TRunPhase::Growing && host.StopRequested()) break;
    switch (phase) {
      case TRunPhase::Growing: {
        const TBuildStep step = run.Step();
        if (!step.Drew) break;  // no place left: the growth ends without a pump
        surface.Present(step.Changed);  // the node shows at once
        host.PumpMessages();
        // A restart ends the run here, without save, hold or wipe.
        if (host.StopRequested() || host.RestartRequested()) return run.Values();
        break;
      }
      case TRunPhase::Saving:
        host.SavePicture();
        run.Step();
        break;
      case TRunPhase::Holding:
        host.PumpMessages();
        host.Sleep(run.Step().WaitMs);
        break;
      case TRunPhase::Wiping: {
        host.PumpMessages();
        if (host.StopRequested()) break;  // the stop test above ends the run
        const TBuildStep step = run.Step();
        wipe.Add(step.Changed);
        wipe.Show(step.Next != TRunPhase::Wiping);
        host.Sleep(step.WaitMs);
        break;
      }
      case TRunPhase::Done:
        break;
    }
  }
  wipe.Show(true);  // a wipe stopped part of the way stays as far as it came
  return run.Values();
}

void WipeScreen(BuildSurface& surface, BuildHost& host, bool clearScreen) {
  const long long steps = WipeStepCount(surface);
  TFramePacer pacer(surface);
  for (long long i = 0; i < steps; ++i) {
    host.PumpMessages();
    if (host.StopRequested()) break;
    pacer.Add(WipeRows(surface, clearScreen, i));
    pacer.Show(i + 1 == steps);
    host.Sleep(WipeStepMs);
  }
  pacer.Show(true);
}

}  // namespace quindle
