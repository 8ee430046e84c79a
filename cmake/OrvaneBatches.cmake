# Compiles these sources of a target eight at a time, each batch from one folder. Most of the
# compile time of a file that uses JUCE is loading the precompiled headers and instantiating the
# same JUCE (and gtest) templates again; a batch does that once for eight files, which more than
# halves the build. Files left out (the DSP code, which skips the precompiled headers, and files
# with options of their own) compile one by one.
function(orvane_compile_in_batches target)
    foreach(source ${ARGN})
        get_filename_component(folder "${source}" DIRECTORY)
        get_filename_component(folder "${folder}" NAME)
        if(NOT DEFINED filesIn_${folder})
            set(filesIn_${folder} 0)
        endif()
        math(EXPR batch "${filesIn_${folder}} / 8")
        math(EXPR filesIn_${folder} "${filesIn_${folder}} + 1")
        set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${folder}_${batch}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
