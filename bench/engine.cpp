// One frame of a small scene: 3 dynamic circles, 12 static polygon fixtures and about
// 40 display objects, on the engine against the same physics in bare Box2D.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/runtime.hpp"

using namespace rk::engine;

namespace {

struct BenchScene : Scene {
    void create(const Params&) override {
        Display& d = rt().display();
        d.newImage(view(), "Images/table.png", 320, 400).setPosition(160, 260);
        for (int i = 0; i < 30; ++i) d.newRect(view(), 10 + i * 10, 20 + (i % 7) * 60, 8, 8, Color{0, 200, 255, 128});
        d.newText(view(), "0", 150, 200, "DS-Digital-Bold", 130, Color{128, 0, 0, 255});
        d.newText(view(), "3", 150, 300, "DS-Digital-Bold", 130, Color{128, 0, 0, 255});
        rt().physics().start();
        rt().physics().setGravity(0, 0);
        // Four walls of three fixtures each.
        const double xs[4] = {10, 310, 10, 310}, ys[4] = {150, 150, 370, 370};
        for (int w = 0; w < 4; ++w) {
            Obj o = d.newImage(view(), "rightBottomBorder.png", 117, 221);
            o.setPosition(xs[w], ys[w]);
            std::vector<FixtureDef> fx(3);
            fx[0].shape = {-10, -110, 10, -110, 10, 0, -10, 0};
            fx[1].shape = {-10, 0, 10, 0, 10, 110, -10, 110};
            fx[2].shape = {-10, 100, 60, 100, 60, 110, -10, 110};
            rt().physics().addBody(o, {BodyType::Static, fx});
        }
        for (int i = 0; i < 3; ++i) {
            Obj c = d.newSprite(view(), "yellowMallet.png", 75, 75, 5, {{"pulse", 1, 5, 300, 0}});
            c.play();
            c.setPosition(100 + i * 60, 240);
            FixtureDef f;
            f.radius = i == 0 ? 16.5 : 35;
            f.bounce = 1;
            rt().physics().addBody(c, {BodyType::Dynamic, {f}, i == 0});
            c.body().setLinearVelocity(400 + 100 * i, 300 - 150 * i);
        }
    }
};

std::unique_ptr<Runtime> makeRuntime() {
    RuntimeConfig c;
    c.headless = true;
    c.documentsDir = (std::filesystem::temp_directory_path() / "rk-bench").string();
    c.screenPixels = std::make_pair(640, 960);
    c.contentRule = [](const DeviceInfo&) { return ContentSize{320, 480}; };
    auto rt = std::make_unique<Runtime>(c);
    rt->scenes().registerScene("bench", [] { return std::make_unique<BenchScene>(); });
    rt->scenes().gotoScene("bench");
    return rt;
}

void EngineFrame(benchmark::State& st) {
    auto rt = makeRuntime();
    for (auto _ : st) rt->step();
}
BENCHMARK(EngineFrame)->Repetitions(9)->ReportAggregatesOnly(true);

void EngineFrameRendered(benchmark::State& st) {
    auto rt = makeRuntime();
    for (auto _ : st) {
        rt->step();
        rt->render();
    }
}
BENCHMARK(EngineFrameRendered)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BareBox2DFrame(benchmark::State& st) {
    b2World world(b2Vec2(0, 0));
    const float k = 1 / 30.0f;
    const float xs[4] = {10, 310, 10, 310}, ys[4] = {150, 150, 370, 370};
    for (int w = 0; w < 4; ++w) {
        b2BodyDef bd;
        bd.position.Set(xs[w] * k, ys[w] * k);
        b2Body* b = world.CreateBody(&bd);
        const float polys[3][8] = {{-10, -110, 10, -110, 10, 0, -10, 0},
                                   {-10, 0, 10, 0, 10, 110, -10, 110},
                                   {-10, 100, 60, 100, 60, 110, -10, 110}};
        for (auto& p : polys) {
            b2Vec2 v[4];
            for (int i = 0; i < 4; ++i) v[i].Set(p[2 * i] * k, p[2 * i + 1] * k);
            b2PolygonShape s;
            s.Set(v, 4);
            // The engine's defaults for a fixture that names none.
            b2FixtureDef fd;
            fd.shape = &s;
            fd.density = 1;
            fd.friction = 0.3f;
            fd.restitution = 0.2f;
            b->CreateFixture(&fd);
        }
    }
    for (int i = 0; i < 3; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.bullet = i == 0;
        bd.position.Set((100 + i * 60) * k, 240 * k);
        b2Body* b = world.CreateBody(&bd);
        b2CircleShape c;
        c.m_radius = (i == 0 ? 16.5f : 35) * k;
        b2FixtureDef fd;
        fd.shape = &c;
        fd.density = 1;
        fd.friction = 0.3f;
        fd.restitution = 1;
        b->CreateFixture(&fd);
        b->SetLinearVelocity(b2Vec2((400 + 100 * i) * k, (300 - 150 * i) * k));
    }
    for (auto _ : st) world.Step(1 / 60.0f, 8, 3);
}
BENCHMARK(BareBox2DFrame)->Repetitions(9)->ReportAggregatesOnly(true);

// Prints as usual, and keeps the medians for the summary.
class Summary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medianNs;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median")
                medianNs[r.run_name.function_name] = r.GetAdjustedRealTime() * unitNs(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double unitNs(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            default:
                return 1;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    auto& m = summary.medianNs;
    if (m.count("EngineFrame") && m.count("BareBox2DFrame") && m["BareBox2DFrame"] > 0)
        std::printf("\nengine overhead on the physics: %.2fx (median of 9 runs each; goal: at most 1.3x)\n",
                    m["EngineFrame"] / m["BareBox2DFrame"]);
    if (m.count("EngineFrameRendered"))
        std::printf("rendered frame: %.2f ms median (goal: at most 2 ms)\n", m["EngineFrameRendered"] / 1e6);
    return 0;
}
