# Warning flags for the project's own code (JUCE's module sources keep their own).
function (quib_set_warnings target)
    target_compile_options (${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
                                              -Woverloaded-virtual -Wno-unused-parameter)
endfunction ()
