#include "scene/build_cycle.h"

#include <algorithm>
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
// The length of the pieces a link's bounds are cut into, in screen pixels.
constexpr double LinkPiecePixels = 32;

TPixelRect Whole(const TBuildSurface& surface) {
  return {0, 0, static_cast<int>(surface.Width()), static_cast<int>(surface.Height())};
}

// Step i of the wipe: the top row 2i and the bottom row B - 2i, B being the
// first odd row at or below the lower edge (rows outside the surface change
// nothing). Draws them and returns what changed.
TDamage WipeRows(TBuildSurface& surface, bool clearScreen, long long i) {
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

long long WipeStepCount(const TBuildSurface& surface) { return static_cast<long long>(surface.Height()) / 2 + 1; }

}  // namespace

unsigned TBuildSurface::DrawBuffer() { return GL_FRONT; }

void TBuildSurface::Present(const TDamage&) { glFlush(); }

void TBuildSurface::SetViewport() { glViewport(0, 0, static_cast<GLsizei>(Width()), static_cast<GLsizei>(Height())); }

const char* PhaseName(TRunPhase phase) {
  switch (phase) {
    case TRunPhase::Growing: return "growing";
    case TRunPhase::Holding: return "holding";
    case TRunPhase::Wiping: return "wiping";
    case TRunPhase::Done: return "done";
  }
  return "";
}

// --- TBuildRun ----------------------------------------------------------------

TBuildRun::TBuildRun(TBuildSurface& surface, TGrowth& growth, const TSceneSettings& settings, TRunStyle style)
    : surface_(surface), growth_(growth), settings_(settings), style_(style), run_(BeginRun(growth, settings)) {
  glDrawBuffer(surface_.DrawBuffer());  // GL_FRONT unless the surface keeps a back buffer
  SetupProjection(surface_.Width(), surface_.Height());
  SetupCamera(run_);
  SetupSceneState(surface_, settings_, run_.Diagonal);
  surface_.SetViewport();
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

TRunPhase TBuildRun::AfterGrowth() const { return style_.Finishes ? TRunPhase::Holding : TRunPhase::Done; }

TBuildStep TBuildRun::Step() {
  TBuildStep step;
  const TRunPhase phase = phase_;
  switch (phase_) {
    case TRunPhase::Growing:
      step = Grow();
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
  step.Phase = phase;
  step.Next = phase_;
  if (!startShown_ && step.Drew) {
    // The run's start put a backdrop over the whole surface.
    startShown_ = true;
    step.Changed = Whole(surface_);
  }
  if (step.Drew) {
    // The wipe's rows (a millisecond apart) may share a display frame, and
    // so may nodes where the host paces them; the last of the growth and
    // the last of the wipe are seen at once.
    const bool paced = phase == TRunPhase::Wiping || style_.PaceNodes;
    step.Show = paced && step.Next == phase ? TShow::AtFrame : TShow::Now;
  }
  return step;
}

TBuildStep TBuildRun::Grow() {
  TBuildStep step;
  if (!GrowNextNode(growth_, settings_, turn_)) {
    // No place left: the growth ends with nothing drawn, on the picture of
    // its last node.
    EndGrowth();
    phase_ = AfterGrowth();
    step.Save = phase_ == TRunPhase::Holding && settings_.SaveWallpaper;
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
  // The finished picture is saved before the hold, where the run finishes.
  step.Save = phase_ == TRunPhase::Holding && settings_.SaveWallpaper;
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

TDamage TBuildRun::NodeBounds() const {
  const int width = static_cast<int>(surface_.Width()), height = static_cast<int>(surface_.Height());
  TDamage bounds;
  // A model point through the run's camera and projection: window pixels
  // (rows from the top) and its distance in front of the eye; false at or
  // behind the eye, where a point has no place on the screen.
  struct TScreenPoint {
    double X, Y, Depth;
  };
  const auto project = [&](double x, double y, double z, TScreenPoint& out) {
    const double p[3] = {x, y, z};
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
      eye[r] = modelView_[r] * p[0] + modelView_[4 + r] * p[1] + modelView_[8 + r] * p[2] + modelView_[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection_[r] * eye[0] + projection_[4 + r] * eye[1] + projection_[8 + r] * eye[2] +
                projection_[12 + r] * eye[3];
    if (!(clip[3] > 1e-6)) return false;
    out = {(clip[0] / clip[3] + 1) / 2 * width, (1 - clip[1] / clip[3]) / 2 * height, clip[3]};
    return true;
  };
  // Far outside the surface (or not a number): clipping decides.
  const auto pixel = [](double v, double limit) { return static_cast<int>(std::clamp(v, -2.0, limit + 2.0)); };
  const auto add = [&](double minX, double minY, double maxX, double maxY, double margin) {
    bounds.Add(TPixelRect{pixel(std::floor(minX - margin), width), pixel(std::floor(minY - margin), height),
                          pixel(std::ceil(maxX + margin), width), pixel(std::ceil(maxY + margin), height)}
                   .Clipped(width, height));
  };
  TDamage whole(Whole(surface_));

  // The node's shape, turned any way, fits in a ball of NodeSize * sqrt(3)
  // (the cube's corners): its box's eight corners bound its picture.
  const TNode& n = growth_.Newest();
  const double shape = settings_.NodeSize * std::sqrt(3.0) + RodRadius;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    TScreenPoint q;
    if (!project(n.X + (corner & 1 ? shape : -shape), n.Y + (corner & 2 ? shape : -shape),
                 n.Z + (corner & 4 ? shape : -shape), q))
      return whole;
    minX = std::min(minX, q.X);
    maxX = std::max(maxX, q.X);
    minY = std::min(minY, q.Y);
    maxY = std::max(maxY, q.Y);
  }
  add(minX, minY, maxX, maxY, BoundsMargin);

  // Each link is a straight line between the two centres (a wire) or a rod
  // RodRadius thick about it; in front of the eye its picture lies along
  // the projected line. Cut into pieces of a few dozen pixels, each with a
  // box of its own, a long slanting link covers little more than itself.
  // The rod's thickness in pixels is largest at its nearer end.
  const double pixelsPerUnit = std::max(std::abs(projection_[0]) * width, std::abs(projection_[5]) * height) / 2;
  TScreenPoint from;
  if (!project(n.X, n.Y, n.Z, from)) return whole;
  for (const std::int32_t k : growth_.Neighbours()) {
    const TNode& to = growth_.Nodes()[static_cast<std::size_t>(k)];
    TScreenPoint end;
    if (!project(to.X, to.Y, to.Z, end)) return whole;
    const double margin = RodRadius * pixelsPerUnit / std::min(from.Depth, end.Depth) + BoundsMargin;
    const double length = std::hypot(end.X - from.X, end.Y - from.Y);
    const int pieces = static_cast<int>(std::clamp(std::ceil(length / LinkPiecePixels), 1.0, 64.0));
    for (int i = 0; i < pieces; ++i) {
      const double t0 = static_cast<double>(i) / pieces, t1 = static_cast<double>(i + 1) / pieces;
      const double x0 = from.X + (end.X - from.X) * t0, y0 = from.Y + (end.Y - from.Y) * t0;
      const double x1 = from.X + (end.X - from.X) * t1, y1 = from.Y + (end.Y - from.Y) * t1;
      add(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), margin);
    }
  }
  return bounds;
}

}  // namespace quindle
