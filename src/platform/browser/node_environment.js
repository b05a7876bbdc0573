// Under node the program's environment is the process's own (the game reads XDG_DATA_DIRS,
// HOME and its options' variables there).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  Object.assign(ENV, process.env);
});
