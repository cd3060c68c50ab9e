#include "vcl/HtmlFrames.h"

#include <gtest/gtest.h>

namespace {

using Sources = std::vector<std::string>;

struct Case {
    const char* name;
    const char* html;
    Sources sources;
};

class FrameScanner : public testing::TestWithParam<Case> {};

TEST_P(FrameScanner, FindsTheFramesAPageNames) {
    EXPECT_EQ(FrameSources(GetParam().html), GetParam().sources) << GetParam().html;
}

const Case cases[] = {
    {"NestedFramesetsInDocumentOrder",
     "<frameset cols=50%,50%><frame src=a.txt><frameset rows=1,2><frame src=\"b.txt\">"
     "<frame src='c.txt'></frameset></frameset>",
     {"a.txt", "b.txt", "c.txt"}},
    {"NamesInAnyCase", "<FRAME SRC=a><IfRaMe sRc=\"b\"></IFRAME>", {"a", "b"}},
    {"BlanksAroundTheEqualsSign", "<frame  src \n=\t 'a b' >", {"a b"}},
    {"GreaterThanInsideAQuotedValue",
     "<frame title=\"x>y\" src=\"a\"><frame title='<' src=b>",
     {"a", "b"}},
    {"TheFirstSrcCounts", "<frame src=a src=b>", {"a"}},
    {"NoSrcGivesAnEmptySource", "<frame name=x><iframe></iframe>", {"", ""}},
    {"OtherAttributesEndingInSrc", "<frame data-src=x srcdoc=y longdesc=src>", {""}},
    {"SelfClosingAndSlashes", "<frame src=a/><frame/src=b>", {"a/", "b"}},
    {"ReferencesDecoded", "<frame src=\"n.cgi?a=1&amp;b=2&#38;c=&#x33;\">", {"n.cgi?a=1&b=2&c=3"}},
    {"UnknownReferencesKept", "<frame src=\"a&nbsp;b&c\">", {"a&nbsp;b&c"}},
    {"SurroundingBlanksDropped", "<frame src=\"  a.txt\n\">", {"a.txt"}},
    {"CommentsNameNoFrames",
     "<!-- <frame src=x> --><frame src=a><!--><frame src=b><!---><frame src=c><!-- -- > -->",
     {"a", "b", "c"}},
    {"AnUnclosedCommentHidesTheRest", "<frame src=a><!-- <frame src=x>", {"a"}},
    {"ScriptAndStyleAreText",
     "<script>document.write('<iframe src=\"x\">')</SCRIPT ><style>/*<frame src=y>*/</style>"
     "<frame src=a>",
     {"a"}},
    {"AScriptEndTagNeedsItsWholeName",
     "<script>'</scripts><frame src=x>'</script><frame src=a>",
     {"a"}},
    {"NoframesContentIsNotLoaded", "<noframes><iframe src=x></noframes><frame src=a>", {"a"}},
    {"IframeContentIsText", "<iframe src=a><frame src=x></iframe><iframe src=b>", {"a", "b"}},
    {"SimilarTagNamesAreNotFrames",
     "<frameset><frames src=x><frameborder src=y><iframes src=z>",
     {}},
    {"EndTagsAndDeclarations",
     "<!DOCTYPE html><?xml version=\"1.0\"?></frame src=x></p title='>'><frame src=a>",
     {"a"}},
    {"ALessThanInTextIsText", "a < b <3 < frame src=x><frame src=a>", {"a"}},
    {"AnUnfinishedTagAtTheEndNamesNothing", "<frame src=a><frame src=\"b", {"a"}},
    {"PlaintextEndsTheMarkup", "<frame src=a><plaintext><frame src=x>", {"a"}},
    {"AnEmptyPage", "", {}},
    {"BinaryBytes", "\x01<\xff\xfe<<frame src=\x80>", {"\x80"}},
};

INSTANTIATE_TEST_SUITE_P(Markup, FrameScanner, testing::ValuesIn(cases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FrameScannerBytes, ANulByteDoesNotEndThePage) {
    EXPECT_EQ(FrameSources(std::string("\0<frame src=a>", 14)), Sources{"a"});
}

} // namespace
