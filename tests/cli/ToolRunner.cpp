#include "ToolRunner.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Library.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

int TempFile(std::string& name) {
    name = (fs::temp_directory_path() / "targetdb-cli-XXXXXX").string();
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    return fd;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
    std::string outName, errName;
    int outFd = TempFile(outName);
    int errFd = TempFile(errName);
    std::vector<std::string> argvText{TARGETDB_TOOL};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(125);
        for (const auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        if (options.fileSizeLimit >= 0) {
            // Writes beyond the limit fail with EFBIG instead of killing the tool.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(126);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(outFd);
    close(errFd);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = testsupport::ReadFile(outName);
    result.err = testsupport::ReadFile(errName);
    unlink(outName.c_str());
    unlink(errName.c_str());
    return result;
}

std::string SourceDir() {
    return SOURCE_DIR;
}
std::string DataDir() {
    return CLI_DATA_DIR;
}
std::string ExamplesDir() {
    return EXAMPLES_DIR;
}

std::vector<std::string> Expand(const std::vector<std::string>& texts, const std::string& tmp) {
    std::vector<std::string> result;
    for (std::string text : texts) {
        ReplaceAll(text, "@DATA@", DataDir());
        ReplaceAll(text, "@EX@", ExamplesDir());
        ReplaceAll(text, "@SRC@", SourceDir());
        ReplaceAll(text, "@TMP@", tmp);
        result.push_back(text);
    }
    return result;
}

void CopyTree(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace cli
