# didu_add_resources(target NAME file): embeds a file's bytes in target under NAME.
function(didu_add_resources target name file)
  message(FATAL_ERROR "didu_add_resources is not implemented yet")
endfunction()
