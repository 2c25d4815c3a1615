// Cloud home page (room creation); the real page comes later.
export default function CloudHomePage({ denied }: { denied?: boolean }) {
  return <main className="placeholder-page">{denied ? "Accès refusé" : "Corvela"}</main>;
}
