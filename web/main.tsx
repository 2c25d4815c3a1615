// Entry script: takes the route once per load and shows that page's module,
// loaded on first use. Nothing is shown while it loads.
import { lazy, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { currentRoute, type PageRoute } from "./app/routing";
import { keepQueryServerBase } from "./live/serverBase";
import "./ui/theme.css";

// The control room's store starts as soon as its module is here: its library is read and its
// link opened while the room renders for the first time, not after.
const ControlRoomPage = lazy(() =>
  import("./ControlRoom/ControlRoomPage").then((page) => {
    void page.startControlRoom().catch(() => undefined);
    return page;
  }),
);
const OutputPage = lazy(() => import("./Outputs/OutputPage"));
const RemotePage = lazy(() => import("./Remote/RemotePage"));
const CloudHomePage = lazy(() => import("./CloudHome/CloudHomePage"));

function Page({ route }: { route: PageRoute }) {
  switch (route.page) {
    case "output":
      return <OutputPage kind={route.kind} />;
    case "remote":
      return <RemotePage />;
    case "cloud-home":
      return <CloudHomePage denied={route.denied} />;
    case "control":
      return <ControlRoomPage />;
  }
}

keepQueryServerBase();
const route = currentRoute();
document.documentElement.dataset.page = route.page;
if (route.page === "output") document.documentElement.dataset.outputKind = route.kind;

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <Suspense fallback={null}>
      <Page route={route} />
    </Suspense>,
  );
}
