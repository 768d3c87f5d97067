// Demo.cpp: vantprof demo, a synthetic game loop profiled with CPerfManager.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ToolCli.h"
#include "common/ToolHost.h"
#include "vantprof/Output.h"
#include "vantprof/Reports.h"

namespace vantprof {

namespace {

// Names are matched by address: one pointer per stretch.
const char* const kFrame = "Frame";
const char* const kUpdate = "Update";
const char* const kPhysics = "Physics";
const char* const kAi = "AI";
const char* const kPathFind = "PathFind";
const char* const kScripts = "Scripts";
const char* const kRender = "Render";
const char* const kCull = "Cull";
const char* const kDraw = "Draw";
const char* const kPresent = "Present";
const char* kUserNames[] = {"objects", "draw calls"};

volatile uint32_t g_sink;

// Deterministic busy work of about `units` small steps.
void Work(int units)
{
    uint32_t x = 2463534242u;
    for (int i = 0; i < units * 64; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }
    g_sink = x;
}

// Direct recursion: timed once, counted at every level.
void PathFind(CPerfManager& m, int depth)
{
    CPerfSample s(&m, kPathFind);
    Work(20);
    if (depth > 0) PathFind(m, depth - 1);
}

}  // namespace

void Demo(const std::string& file, int frames)
{
    vanttool::Note("measuring the clock's rate (half a second)");
    PerfCountTickRate();  // the file's milliseconds are real ones
    AskToReplace(file);
    // A fresh run, saved in a work folder beside and put in the file's place
    // by the library's rules when complete, so that a failed or interrupted
    // demo keeps an older file as it was. Folders left by killed runs go.
    vanttool::RemoveStaleWorkFolders(file);
    vanttool::WorkFolder work;
    if (!work.Make(file)) throw Error{"cannot save frame 0 to '" + file + "'"};
    const std::string tmp = work.Path() + "/run.pfl";
    vanttool::TempPath guard(tmp);
    CPerfManager m;
    for (int f = 0; f < frames; ++f) {
        m.Reset();
        const double wave = std::sin(f * 0.05);
        const int objects = 200 + static_cast<int>(120 * wave) + (f % 60 == 0 ? 150 : 0);
        const int drawCalls = objects / 2 + 40;
        {
            CPerfSample frame(&m, kFrame);
            {
                CPerfSample update(&m, kUpdate);
                {
                    CPerfSample physics(&m, kPhysics);
                    Work(objects * 2);
                }
                {
                    CPerfSample ai(&m, kAi);
                    Work(objects / 2);
                    if (f % 4 == 0) PathFind(m, 3 + f % 5);
                }
                if (f >= frames / 3) {  // a stretch that appears mid-run: the file migrates
                    CPerfSample scripts(&m, kScripts);
                    Work(150);
                }
            }
            {
                CPerfSample render(&m, kRender);
                {
                    CPerfSample cull(&m, kCull);
                    Work(objects);
                }
                {
                    CPerfSample draw(&m, kDraw);
                    Work(drawCalls * 3);
                }
                CPerfSample present(&m, kPresent);
                Work(60);
            }
        }
        m.IncrementFrameCounter();
        int user[2] = {objects, drawCalls};
        bool saved;
        {
            // The library may rewrite the file under a name of its own.
            vanttool::NoInterrupt hold;
            saved = m.SaveDataFrame(tmp.c_str(), user, kUserNames, 2);
        }
        if (!saved) {
            throw Error{"cannot save frame " + std::to_string(f) + " to '" + file + "'"};
        }
    }
    std::ifstream in(tmp, std::ios::binary);
    const std::string run((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool ok = in.good() || in.eof();
    in.close();
    vanttool::NoInterrupt hold;
    if (!ok || !Vant_WriteWholeFile(file.c_str(), run.data(), run.size())) throw Error{"cannot write '" + file + "'"};
}

}  // namespace vantprof
