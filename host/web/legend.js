// The key legend: what the keys (or, on a touch screen, the buttons) do in the game, beside or
// under the picture, never over it. Closing it is remembered for the next visit; the Keys button
// brings it back. Loaded after page.js, which has already shown or hidden the touch buttons.
"use strict";
{
  // Each line: the keys, then what they do. The game reads the keys pressed during the intro
  // afterwards, in the menu, whose choice is then always the first entry.
  const lines = {
    keyboard: [
      [["\u2190", "\u2192"], "choose a menu entry"],
      [["Enter", "Space"], "take it: the first entry opens the map, the third quits"],
      [["\u2190", "\u2191", "\u2192", "\u2193"], "walk the map; Enter there ends the game"],
      [
        [],
        "Keys pressed in the intro wait for the menu (Enter then opens the map at once); " +
          "one in its first second also cuts the intro short.",
      ],
    ],
    touch: [
      [["\u25c0", "\u25b6"], "choose a menu entry"],
      [["Enter"], "take it: the first entry opens the map, the third quits"],
      [["\u25b2", "\u25bc", "\u25c0", "\u25b6"], "walk the map; Enter there ends the game"],
      [
        [],
        "Buttons touched in the intro wait for the menu (Enter then opens the map at " +
          "once); one in its first second also cuts the intro short.",
      ],
    ],
  };
  const storageKey = "manafall.legend";

  // Storage can be refused (private windows, pages opened from files): the legend then simply
  // shows on every visit.
  function remembered() {
    try {
      return localStorage.getItem(storageKey);
    } catch {
      return null;
    }
  }
  function remember(state) {
    try {
      localStorage.setItem(storageKey, state);
    } catch {
      // nothing kept
    }
  }

  const touch = !document.getElementById("touch").hidden;
  const legend = document.createElement("aside");
  legend.id = "legend";
  legend.dataset.input = touch ? "touch" : "keyboard";
  legend.setAttribute("aria-label", touch ? "What the buttons do" : "What the keys do");
  const close = document.createElement("button");
  close.id = "legend-close";
  close.textContent = "\u00d7";
  close.setAttribute("aria-label", "Close the key legend");
  const list = document.createElement("ul");
  for (const [keys, text] of lines[legend.dataset.input]) {
    const item = document.createElement("li");
    for (const key of keys) {
      const kbd = document.createElement("kbd");
      kbd.textContent = key;
      item.append(kbd, " ");
    }
    item.append(text);
    list.append(item);
  }
  legend.append(close, list);
  document.getElementById("frame").after(legend);

  const reopen = document.createElement("button");
  reopen.id = "keys";
  reopen.textContent = "Keys";
  reopen.setAttribute("aria-controls", "legend");
  document.getElementById("bar").append(reopen);

  function show(open) {
    legend.hidden = !open;
    reopen.setAttribute("aria-expanded", String(open));
  }
  show(remembered() !== "closed");
  close.addEventListener("click", () => {
    show(false);
    remember("closed");
  });
  reopen.addEventListener("click", () => {
    show(legend.hidden);
    remember(legend.hidden ? "closed" : "open");
  });
}
