// Filling a 4,000 x 3,000 xRGB context with an antialiased complex path: a 200-point
// star of cubic curves filled by the winding rule and by the even-odd rule.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Platform/Quartz/CoreGraphics.h"

namespace {

using namespace od;

// Builds a closed star of cubic curves in a bitmap context and times filling it by either rule.
// The path is made anew in each round because a fill uses up the context's current path, so path
// building is part of the measured time.
void addFlower(CGContextRef c, double cx, double cy, double r0, double r1, int points) {
  CGContextBeginPath(c);
  for (int i = 0; i <= points; ++i) {
    // With 200 points the step is 1.8 degrees, and b lies 0.9 degrees before a. Both control
    // points sit near b on radius r1, pulling the curve outward between two points on r0. The pass
    // with i equal to points returns to the start, giving 200 curves.
    const double a = 2 * M_PI * i / points, b = a - M_PI / points;
    const CGPoint p{cx + r0 * std::cos(a), cy + r0 * std::sin(a)};
    if (i == 0) {
      CGContextMoveToPoint(c, p.x, p.y);
      continue;
    }
    CGContextAddCurveToPoint(c, cx + r1 * std::cos(b - 0.02), cy + r1 * std::sin(b - 0.02), cx + r1 * std::cos(b + 0.02),
                             cy + r1 * std::sin(b + 0.02), p.x, p.y);
  }
  CGContextClosePath(c);
}

void BM_FillComplexPath(benchmark::State& state) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 4000, 3000, 8, 0, rgb.get(), kCGImageAlphaNoneSkipFirst));
  CGContextSetRGBFillColor(c.get(), 0.2, 0.4, 0.8, 1);
  // Argument 0 selects the winding rule and 1 the even-odd rule.
  const bool evenOdd = state.range(0) != 0;
  for (auto _ : state) {
    addFlower(c.get(), 2000, 1500, 600, 1480, 200);
    evenOdd ? CGContextEOFillPath(c.get()) : CGContextFillPath(c.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_FillComplexPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
