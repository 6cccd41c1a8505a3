// The page's first script, run before its body is parsed. It serves the window's first
// frame: the frame's outline in the page's own markup (#start-frame) is painted at once,
// in the theme the interface had last time, and the interface takes its place when drawn.
//
// - The root gets the theme attributes the interface keeps in local storage (the same
//   ones `applyTheme` sets), so the outline has the colours the frame will have.
// - The interface's entry module is started only once the outline is painted: parsing it
//   holds the page's only thread for a long moment, and a paint queued behind it would
//   leave the window empty until then. A page opened in the background paints no frame
//   until it is shown, so the entry starts after a short wait in any case.
(function () {
  var root = document.documentElement;
  var kept = null;
  try {
    kept = JSON.parse(localStorage.getItem('ombrix.startTheme') || 'null');
  } catch (e) {
    kept = null;
  }
  var theme = kept && typeof kept.theme === 'string' ? kept.theme : 'system';
  var systemDark = typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
  var dark = theme === 'dark' || theme === 'grey' || (theme === 'system' && systemDark);
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
  if (theme === 'grey') root.setAttribute('data-tone', 'grey');
  if (kept && typeof kept.mica === 'boolean') root.setAttribute('data-mica', kept.mica ? 'on' : 'off');

  var entry = document.currentScript && document.currentScript.getAttribute('data-entry');
  if (!entry) return;
  var started = false;
  function start() {
    if (started) return;
    started = true;
    var script = document.createElement('script');
    script.type = 'module';
    script.crossOrigin = '';
    script.src = entry;
    document.head.appendChild(script);
  }
  requestAnimationFrame(function () {
    setTimeout(start, 0);
  });
  setTimeout(start, 200);
})();
