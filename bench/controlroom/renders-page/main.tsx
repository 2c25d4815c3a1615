// The real control room inside a React Profiler, for bench/controlroom/renders.mjs.
// Built with react-dom's profiling build, so that onRender is called.
import { Profiler, type ProfilerOnRenderCallback } from "react";
import { createRoot } from "react-dom/client";
import ControlRoomPage from "../../../web/ControlRoom/ControlRoomPage";
import "../../../web/ui/theme.css";

interface ProfiledCommit {
  phase: string;
  actualMs: number;
  commitAt: number;
}

const commits: ProfiledCommit[] = [];
(window as unknown as { __profiled: ProfiledCommit[] }).__profiled = commits;

const onRender: ProfilerOnRenderCallback = (_id, phase, actualMs, _baseMs, _startAt, commitAt) => {
  commits.push({ phase, actualMs, commitAt });
};

createRoot(document.getElementById("root")!).render(
  <Profiler id="control-room" onRender={onRender}>
    <ControlRoomPage />
  </Profiler>,
);
