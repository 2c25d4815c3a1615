// Phone remote page; its controls come later.
export default function RemotePage() {
  return <main className="placeholder-page">Télécommande</main>;
}
