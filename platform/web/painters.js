// The painters, in the program's worker (put before program_worker.js in
// its script; the page runs this too, for the names it shares): they draw each frame's changed areas straight from the
// program's memory into canvases the page handed over (OffscreenCanvas), so
// that the page's thread only places them. A painter has upload(rgba,
// width, height, changed), which takes the changed areas ({x, y, w, h} in
// frame pixels) of the RGBA frame `rgba` (width × height, a view of the
// program's memory), and draw(fit, changed), which draws them at the fit
// the page posted ({placement, output, picture}; see page.js), or all of the
// frame where `changed` is null.
"use strict";

const filterNames = ["nearest", "sharp", "bilinear", "crt"];  // the shaders' numbering
const crtWithoutWebgl =
  "This browser offers no WebGL, which the crt filter needs; the picture is drawn sharp.";

// Sharp and nearest take WebGL only where it runs on a GPU (a 2D canvas is
// quicker on the CPU).
const wantsGpu = (filter) => filter == "sharp" || filter == "nearest";

// The picture filters' shaders (picture_filters.glsl, the desktop's own,
// put into the page as it is built), in WebGL 2 or else WebGL 1, on the
// full-window canvas. Below twice the frame's size the crt look shows as
// sharp.
function webglPainter(canvas, filter, shaders) {
  const settings = { alpha: false, antialias: false, depth: false,
                     failIfMajorPerformanceCaveat: wantsGpu(filter) };
  const gl = canvas.getContext("webgl2", settings) || canvas.getContext("webgl", settings);
  if (!gl) return null;
  const programs = [];  // by the shader's number of the filter
  const program = (number) => programs[number] ??= filterProgram(gl, number, shaders);
  const wanted = filterNames.indexOf(filter);
  if (!program(wanted) || (filter == "crt" && !program(filterNames.indexOf("sharp")))) return null;
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
                               [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  let size = [0, 0];
  return {
    kind: gl instanceof WebGLRenderingContext ? "webgl" : "webgl2",
    // Each area's rows whole: WebGL 1 has no row length to upload part of a row.
    upload(rgba, width, height, changed) {
      if (size[0] != width || size[1] != height) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        size = [width, height];
      }
      for (const a of changed) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, a.y, width, a.h, gl.RGBA, gl.UNSIGNED_BYTE,
                         rgba.subarray(a.y * width * 4, (a.y + a.h) * width * 4));
      }
    },
    draw({ placement: p, output: [outW, outH] }) {
      if (size[0] == 0) return;
      if (canvas.width != outW || canvas.height != outH) Object.assign(canvas, { width: outW, height: outH });
      gl.viewport(0, 0, outW, outH);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.viewport(p.x, outH - p.y - p.h, p.w, p.h);
      const crt = filter == "crt" && p.w >= 2 * size[0] && p.h >= 2 * size[1];
      const chosen = program(crt || filter != "crt" ? wanted : filterNames.indexOf("sharp"));
      const uniform = (name) => gl.getUniformLocation(chosen, name);
      gl.useProgram(chosen);
      gl.uniform1i(uniform("frame"), 0);
      gl.uniform2f(uniform("frameSize"), size[0], size[1]);
      gl.uniform2f(uniform("prescale"), p.prescaleX, p.prescaleY);
      gl.uniform1f(uniform("lineHeight"), p.h / size[1]);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
  };
}

// One filter's program from the shaders' source, or null where it does not
// build (the log goes to the console).
function filterProgram(gl, number, shaders) {
  const made = gl.createProgram();
  for (const [kind, stage] of [[gl.VERTEX_SHADER, "VERTEX"], [gl.FRAGMENT_SHADER, "FRAGMENT"]]) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, `#version 100\n#define ${stage}\n#define FILTER ${number}\n` + shaders);
    gl.compileShader(shader);
    gl.attachShader(made, shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
      console.warn(`the ${filterNames[number]} filter's shader:`, gl.getShaderInfoLog(shader));
  }
  gl.bindAttribLocation(made, 0, "corner");
  gl.linkProgram(made);
  return gl.getProgramParameter(made, gl.LINK_STATUS) ? made : null;
}

// The same through a 2D canvas, where there is no WebGL: the page lays the
// picture canvas over the placement (a CSS transform), and the browser's
// compositor scales it to the area (drawing sharp's step down on the page's
// thread took 1.1 ms a frame of the program's 2.3 at 1366x768). For sharp it holds the
// frame blown up nearest neighbour to the whole factors and is filtered
// down; for nearest and bilinear it holds the frame, scaled so.
function canvasPainter(picture) {
  const frame = new OffscreenCanvas(1, 1);
  const out = picture.getContext("2d", { alpha: false });
  const frameContext = frame.getContext("2d");
  return {
    kind: "2d",
    upload(rgba, width, height, changed) {
      if (frame.width != width || frame.height != height) Object.assign(frame, { width, height });
      const all = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                width, height);
      for (const a of changed) frameContext.putImageData(all, 0, 0, a.x, a.y, a.w, a.h);
    },
    draw({ picture: [width, height] }, changed) {
      if (picture.width != width || picture.height != height) {
        Object.assign(picture, { width, height });
        changed = null;
      }
      out.imageSmoothingEnabled = false;
      const [sx, sy] = [width / frame.width, height / frame.height];
      for (const a of changed ?? [{ x: 0, y: 0, w: frame.width, h: frame.height }])
        out.drawImage(frame, a.x, a.y, a.w, a.h, a.x * sx, a.y * sy, a.w * sx, a.h * sy);
    },
  };
}

// WebGL on the full-window canvas where the page found it serves the filter
// (`webgl`) and it does here too, else the 2D picture canvas; `notice` says
// why the picture is not drawn as asked.
function makePainter({ screen, picture }, filter, shaders, webgl, notice) {
  const painter = webgl && webglPainter(screen, filter, shaders);
  if (painter) return painter;
  if (filter == "crt") notice(crtWithoutWebgl);
  return canvasPainter(picture);
}
