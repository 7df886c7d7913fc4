// Draws the game's picture on the canvas from the page's palette indices and the DAC's colours,
// in one of two ways. On a 2D canvas the picture is expanded to RGBA and put whole, also for a
// palette step. With WebGL2 the page's indices and the 256 colours are two textures and a
// shader looks each pixel's colour up, so a palette step uploads 768 bytes; but where the
// browser has no GPU, WebGL runs on a software renderer and costs the machine more than twice
// as much as the 2D canvas, so the 2D canvas is the one the page uses unless asked.
"use strict";

// A drawer for the canvas: { kind: "2d" or "webgl2", canvas, draw(page, colours) }, where page
// is the page's indices (pageBytes of them) and colours the 768 bytes of the DAC, either null
// when it has not changed since the last draw (the first draw gives both). prefer "webgl2"
// draws with WebGL2 where the browser has it. A canvas that took a WebGL context but could not
// draw with it can have no 2D one: a copy of it takes its place, and the drawer's canvas is the
// one on the page.
function makeDrawer(canvas, prefer) {
  // One canvas pixel a page pixel (pc.js has the page's size).
  canvas.width = pageWidth;
  canvas.height = pageHeight;
  if (prefer === "webgl2") {
    const gl = makeGlDrawer(canvas);
    if (gl) return gl;
    if (canvas.getContext("webgl2")) {
      const fresh = canvas.cloneNode();
      canvas.replaceWith(fresh);
      canvas = fresh;
    }
  }
  return make2dDrawer(canvas);
}

function make2dDrawer(canvas) {
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(pageWidth, pageHeight);
  const page = new Uint8Array(pageBytes);
  // The 256 colours as RGBA words laid out as the image's bytes, whatever the byte order.
  const rgba = new Uint8Array(256 * 4).fill(255);
  const words = new Uint32Array(rgba.buffer);
  const pixels = new Uint32Array(image.data.buffer);
  return {
    kind: "2d",
    canvas,
    draw(newPage, newColours) {
      if (newPage) page.set(newPage);
      if (newColours)
        for (let i = 0; i < 256; ++i) rgba.set(newColours.subarray(3 * i, 3 * i + 3), 4 * i);
      for (let p = 0; p < page.length; ++p) pixels[p] = words[page[p]];
      context.putImageData(image, 0, 0);
    },
  };
}

// A triangle covering the canvas, made from the vertex number alone (no buffers).
const glVertexShader = `#version 300 es
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0,
                     0.0, 1.0);
}`;

// One fragment per page pixel, read as integers: no filtering can blend two colours. The
// canvas's first row is at the bottom, the page's at the top.
const glFragmentShader = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D page;
uniform highp sampler2D colours;
out vec4 colour;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  uint index = texelFetch(page, ivec2(p.x, ${pageHeight - 1} - p.y), 0).r;
  colour = vec4(texelFetch(colours, ivec2(int(index), 0), 0).rgb, 1.0);
}`;

function makeGlDrawer(canvas) {
  // The drawing buffer is kept between draws: the picture changes only when the game draws,
  // and saving it, the recording's copy and reading it back all need it after the draw's task.
  const gl = canvas.getContext("webgl2", {
    alpha: false,
    antialias: false,
    depth: false,
    stencil: false,
    preserveDrawingBuffer: true,
  });
  if (!gl) return null;
  const last = { page: new Uint8Array(pageBytes), colours: new Uint8Array(256 * 3) };
  let textures = null;

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }

  function texture(unit) {
    const t = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, t);
    for (const name of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER])
      gl.texParameteri(gl.TEXTURE_2D, name, gl.NEAREST);
    for (const name of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T])
      gl.texParameteri(gl.TEXTURE_2D, name, gl.CLAMP_TO_EDGE);
    return t;
  }

  // Everything the context holds; again after a lost context is restored.
  function setUp() {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, glVertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, glFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return false;
    gl.useProgram(program);
    gl.uniform1i(gl.getUniformLocation(program, "page"), 0);
    gl.uniform1i(gl.getUniformLocation(program, "colours"), 1);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.disable(gl.BLEND);
    gl.viewport(0, 0, pageWidth, pageHeight);
    textures = { page: texture(0), colours: texture(1) };
    gl.activeTexture(gl.TEXTURE0);
    gl.texImage2D(
      gl.TEXTURE_2D,
      0,
      gl.R8UI,
      pageWidth,
      pageHeight,
      0,
      gl.RED_INTEGER,
      gl.UNSIGNED_BYTE,
      last.page);
    gl.activeTexture(gl.TEXTURE1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB8, 256, 1, 0, gl.RGB, gl.UNSIGNED_BYTE, last.colours);
    return true;
  }

  function draw(page, colours) {
    if (page) last.page.set(page);
    if (colours) last.colours.set(colours);
    if (!textures || gl.isContextLost()) return;
    if (page) {
      gl.activeTexture(gl.TEXTURE0);
      gl.texSubImage2D(
        gl.TEXTURE_2D, 0, 0, 0, pageWidth, pageHeight, gl.RED_INTEGER, gl.UNSIGNED_BYTE, page);
    }
    if (colours) {
      gl.activeTexture(gl.TEXTURE1);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGB, gl.UNSIGNED_BYTE, colours);
    }
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  if (!setUp()) return null;
  canvas.addEventListener("webglcontextlost", (event) => {
    event.preventDefault(); // asks for the context back
    textures = null;
  });
  canvas.addEventListener("webglcontextrestored", () => {
    if (setUp()) gl.drawArrays(gl.TRIANGLES, 0, 3);
  });
  return { kind: "webgl2", canvas, draw };
}
