// Machine descriptions in text form.
#include <gtest/gtest.h>

#include "pc/virtual/vpc.h"

TEST(MachineDescription, DefaultDevices)
{
    VpcMachine m;
    std::string error;
    ASSERT_TRUE(vpc_parse_machine(VPC_DEFAULT_DEVICES, m, error)) << error;
    EXPECT_EQ(m.com[0].kind, VpcUartKind::u16550a);
    EXPECT_EQ(m.com[0].irq, 4);
    EXPECT_EQ(m.com[0].line, VpcLineDevice::hayes_modem);
    EXPECT_EQ(m.com[1].kind, VpcUartKind::u16450);
    EXPECT_EQ(m.com[1].irq, 3);
    EXPECT_EQ(m.com[1].line, VpcLineDevice::serial_mouse);
    EXPECT_EQ(m.com[2].kind, VpcUartKind::none);
    EXPECT_EQ(m.com[3].kind, VpcUartKind::none);
    EXPECT_TRUE(m.mouse.resident);
    EXPECT_EQ(m.mouse.irq, 3);
    EXPECT_EQ(m.mouse.variant, VpcMouseVariant::full);
}

TEST(MachineDescription, OptionsAndCase)
{
    VpcMachine m;
    m.start_video_mode = 7;
    std::string error;
    ASSERT_TRUE(vpc_parse_machine(
        "  com3=16550,irq7,modem,fifo01,noecho,div=384,lcr=1a,reply=\"OK\\r\\x0a\\\"\"\n"
        "Com2=8250,Stuck,Floods,Spurious,FailSecond,NoIrq,scr=00  mouse=irq5,no24 pulse=irq2,irq6 time=real",
        m, error)) << error;
    const VpcSerialPort &p3 = m.com[2];
    EXPECT_EQ(p3.kind, VpcUartKind::u16550);
    EXPECT_EQ(p3.irq, 7);
    EXPECT_EQ(p3.line, VpcLineDevice::hayes_modem);
    EXPECT_TRUE(p3.fifo_bits_01);
    EXPECT_FALSE(p3.modem_echo);
    EXPECT_EQ(p3.divisor, 384);
    EXPECT_EQ(p3.lcr, 0x1A);
    EXPECT_EQ(p3.modem_reply, "OK\r\n\"");
    const VpcSerialPort &p2 = m.com[1];
    EXPECT_EQ(p2.kind, VpcUartKind::u8250);
    EXPECT_EQ(p2.irq, -1);
    EXPECT_EQ(p2.line, VpcLineDevice::nothing);
    EXPECT_TRUE(p2.transmitter_stuck && p2.modem_floods && p2.spurious_irq && p2.fails_second_presence_test);
    EXPECT_EQ(p2.scratch_8250, 0x00);
    EXPECT_EQ(p3.scratch_8250, 0xFF);
    EXPECT_EQ(m.mouse.irq, 5);
    EXPECT_EQ(m.mouse.variant, VpcMouseVariant::no_function_24h);
    EXPECT_EQ(m.pulsed_irqs, (std::vector<int>{2, 6}));
    EXPECT_TRUE(m.real_time);
    // What the text does not name stays as it was.
    EXPECT_EQ(m.com[0].kind, VpcUartKind::none);
    EXPECT_EQ(m.start_video_mode, 7);
}

// A description file may hold comments: "#" to the end of the line, outside quotes.
TEST(MachineDescription, CommentsRunFromAHashToTheEndOfTheLine)
{
    struct Case { std::string text; VpcUartKind com1, com2; std::string reply; bool mouse; } cases[] = {
        {"# de PC op zolder\nCOM1=8250 # met modem\nCOM2=16450", VpcUartKind::u8250, VpcUartKind::u16450, "", false},
        {"COM1=8250#COM2=16450\nMOUSE=IRQ3", VpcUartKind::u8250, VpcUartKind::none, "", true},
        {"#COM1=8250\r\nCOM2=16550A,MODEM,REPLY=\"OK # ja\\\"#\" # antwoord", VpcUartKind::none, VpcUartKind::u16550a,
         "OK # ja\"#", false},
        {"COM1=16450 # MOUSE=IRQ3 zonder regeleinde", VpcUartKind::u16450, VpcUartKind::none, "", false},
        {"#", VpcUartKind::none, VpcUartKind::none, "", false},
    };
    for (const Case &k : cases) {
        VpcMachine m;
        std::string error;
        ASSERT_TRUE(vpc_parse_machine(k.text, m, error)) << k.text << ": " << error;
        EXPECT_EQ(m.com[0].kind, k.com1) << k.text;
        EXPECT_EQ(m.com[1].kind, k.com2) << k.text;
        EXPECT_EQ(m.com[1].modem_reply, k.reply) << k.text;
        EXPECT_EQ(m.mouse.resident, k.mouse) << k.text;
    }
    // A "#" inside an item's quotes is no comment, also when the quote is not closed.
    VpcMachine m;
    std::string error;
    EXPECT_FALSE(vpc_parse_machine("COM1=16550A,REPLY=\"OK # \n", m, error));
    EXPECT_NE(error.find("aanhalingsteken niet gesloten"), std::string::npos) << error;
}

TEST(MachineDescription, StandardIrqWhenNoneIsGiven)
{
    VpcMachine m;
    std::string error;
    ASSERT_TRUE(vpc_parse_machine("COM1=16450 COM2=16450 COM3=16450 COM4=16450 MOUSE=NONE", m, error));
    EXPECT_EQ(m.com[0].irq, 4);
    EXPECT_EQ(m.com[1].irq, 3);
    EXPECT_EQ(m.com[2].irq, 4);
    EXPECT_EQ(m.com[3].irq, 3);
    EXPECT_FALSE(m.mouse.resident);
}

TEST(MachineDescription, ErrorsNameTheFaultAndChangeNothing)
{
    struct { std::string text; const char *message; } cases[] = {
        {"COM5=16450", "onbekend onderdeel \"COM5\""},
        {"SERIAL=1", "onbekend onderdeel \"SERIAL\""},
        {"COM1", "\"COM1\": een onderdeel heeft de vorm NAAM=WAARDE"},
        {"COM1=16551", "COM1: onbekende UART-soort \"16551\""},
        {"COM1=", "COM1: geen UART-soort opgegeven"},
        {"COM2=16450,IRQ8", "COM2: \"IRQ8\": de IRQ moet 2 tot en met 7 zijn"},
        {"COM2=16450,IRQ1", "COM2: \"IRQ1\": de IRQ moet 2 tot en met 7 zijn"},
        {"COM2=16450,IRQ", "COM2: \"IRQ\": de IRQ moet 2 tot en met 7 zijn"},
        {"COM1=16450,FAST", "COM1: onbekende optie \"FAST\""},
        {"COM1=NONE,MODEM", "COM1: een lege poort heeft geen opties"},
        {"COM1=16450,DIV=70000", "de deler moet 0 tot en met 65535 zijn"},
        {"COM1=16450,LCR=103", "LCR vraagt twee hexadecimale cijfers"},
        {"COM1=16450,LCR=zz", "LCR vraagt twee hexadecimale cijfers"},
        {"COM1=8250,SCR=100", "SCR vraagt twee hexadecimale cijfers"},
        {"COM1=8250,SCR=", "SCR vraagt twee hexadecimale cijfers"},
        {"COM1=16450,SCR=00", "COM1: \"SCR=00\": SCR= geldt alleen voor een 8250"},
        {"COM1=16550A,REPLY=OK", "het antwoord is een tekst tussen aanhalingstekens"},
        {"COM1=16550A,REPLY=\"\\q\"", "het antwoord is een tekst tussen aanhalingstekens"},
        {"COM1=16550A,REPLY=\"\\x4\"", "het antwoord is een tekst tussen aanhalingstekens"},
        {"COM1=16550A,REPLY=\"OK", "aanhalingsteken niet gesloten"},
        {"MOUSE=IRQ16", "MOUSE: \"IRQ16\""},
        {"MOUSE=IRQ3,BIG", "MOUSE: onbekende optie \"BIG\""},
        {"PULSE=IRQ9", "PULSE: \"IRQ9\": de IRQ moet 2 tot en met 7 zijn"},
        {"TIME=SLOW", "TIME: \"SLOW\": VIRTUAL of REAL"},
        {"COM1=16450 COM2=XT", "COM2: onbekende UART-soort \"XT\""},
        // FIFO01 changes only a 16550: on any other kind it would be taken and do nothing.
        {"COM1=8250,FIFO01", "COM1: \"FIFO01\" kan alleen bij een 16550"},
        {"COM1=16450,fifo01", "COM1: \"fifo01\" kan alleen bij een 16550"},
        {"COM1=16550A,MODEM,FIFO01", "COM1: \"FIFO01\" kan alleen bij een 16550"},
        // A NUL must not end the text: what follows it would be lost, also from a message.
        {std::string("MOUSE=IRQ7\0zzz", 14), "een NUL-byte op positie 11"},
        {std::string("COM1=16550A \0", 13), "een NUL-byte op positie 13"},
    };
    for (auto c : cases) {
        VpcMachine m;
        std::string error;
        EXPECT_FALSE(vpc_parse_machine(c.text, m, error)) << c.text;
        EXPECT_EQ(error.find('\0'), std::string::npos) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(m.com[0].kind, VpcUartKind::none) << c.text;
        EXPECT_EQ(m.com[1].kind, VpcUartKind::none) << c.text;
    }
}

TEST(MachineDescription, AnEmptyReplyIsAModemThatNeverAnswers)
{
    VpcMachine m;
    std::string error;
    ASSERT_TRUE(vpc_parse_machine("COM1=16550A,MODEM,REPLY=\"\" COM2=16450,MODEM,REPLY=\"OK\"", m, error)) << error;
    EXPECT_TRUE(m.com[0].modem_silent);
    EXPECT_FALSE(m.com[1].modem_silent);
    EXPECT_EQ(m.com[1].modem_reply, "OK");
}
