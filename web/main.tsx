// Entry script: picks the page once per load. The real routing replaces this.
import { createRoot } from "react-dom/client";

const root = document.getElementById("root");
if (root) createRoot(root).render(<main style={{ color: "#e8ebf3", font: "16px sans-serif", padding: 24 }}>Corvela</main>);
