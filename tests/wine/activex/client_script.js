// A scripting-host client of Kestrin.clsLocalDevice on two virtual tokens (serials 0A1B2C3D and
// 00000001, made by the test's driver). Wine's script host may swallow script errors and still exit
// 0, so every step is a counted check inside one try/catch, and the last line reports the counts.
var passed = 0, failed = 0;
function check(what, got, want) {
    if (got === want) {
        passed++;
    } else {
        failed++;
        WScript.Echo("FAIL: " + what + ": got [" + got + "], want [" + want + "]");
    }
}

var vid = "1.2.3.4";
var admin = "11.22.33.44.55.66.77.88.99.10.11.12.13.14.15.16";
var pin = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16";

try {
    var dev = new ActiveXObject("Kestrin.clsLocalDevice");

    // Before Init there is no device list: a clean error, no crash.
    dev.GetFirstDevice();
    check("GetFirstDevice before Init", dev.ErrNo, 132);
    check("GetDeviceCount before Init", dev.GetDeviceCount(), 0);
    check("DeviceSerial before Init", dev.DeviceSerial, "");

    dev.Init();
    check("GetDeviceCount", dev.GetDeviceCount(), 2);

    // Walk the list.
    var serials = [];
    for (dev.GetFirstDevice(); dev.ErrNo == 0; dev.GetNextDevice()) serials.push(dev.DeviceSerial);
    serials.sort();
    check("walked serials", serials.join(","), "0.0.0.1,10.27.44.61");
    check("walk ends with error 1", dev.ErrNo, 1);

    // Select and read the identity.
    dev.SelectDevice("10.27.44.61");
    check("SelectDevice", dev.ErrNo, 0);
    check("SelectedSerial", dev.SelectedSerial, "10.27.44.61");
    check("SelectedName", dev.SelectedName, "Zerda Token");
    check("GetSerial", dev.GetSerial(), "10.27.44.61");
    check("GetMemorySize", dev.GetMemorySize(), 256);

    // Data: a block without defChar is filled with spaces; bytes and hexadecimal blocks.
    dev.SetDataBlockStr(vid, admin, 3, 12, "Salam");
    check("SetDataBlockStr", dev.ErrNo, 0);
    check("GetDataBlockStr", dev.GetDataBlockStr(vid, admin, 3, 12), "Salam       ");
    dev.SetDataBlockStr(vid, admin, 20, 6, "\u0633\u0644\u0627\u0645", "*");
    check("Persian block", dev.GetDataBlockStr(vid, admin, 20, 6), "\u0633\u0644\u0627\u0645**");
    dev.SetDataByte(vid, admin, 40, 171);
    check("GetDataByte", dev.GetDataByte(vid, admin, 40), 171);
    check("GetDataHEXBlock", dev.GetDataHEXBlock(vid, admin, 3, 2), "5361");

    // Cipher round trip on the token.
    var block = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16";
    var cipher = dev.GetEncryption(vid, admin, block, 2);
    check("GetEncryption", dev.ErrNo == 0 && cipher != block && cipher.length > 0, true);
    check("GetDecryption", dev.GetDecryption(vid, admin, cipher, 2), block);

    // A wrong password: S_OK, the error number and its texts in both languages.
    check("wrong password gives empty text", dev.GetDataHEXBlock(vid, "1.2.3", 0, 4), "");
    check("wrong password ErrNo", dev.ErrNo, 12);
    check("ErrDescr", dev.ErrDescr, "Invalid VID or Password");
    check("ErrDescrFA not empty", dev.ErrDescrFA.length > 0, true);
    dev.SelectDevice("9.9.9.9");
    check("unknown serial ErrNo", dev.ErrNo, 1);
    check("ErrDescrFA", dev.ErrDescrFA, "\u0642\u0641\u0644/\u0634\u0646\u0627\u0633\u0647 \u067e\u064a\u062f\u0627 \u0646\u0634\u062f");
    dev.SelectDevice("10.27.44.61");

    // Key pair, signature, verification with three arguments (the token's key), public key.
    var pub = dev.SetRSA(pin, 64);
    check("SetRSA", dev.ErrNo == 0 && pub.length == 256, true);
    var sig = dev.GetSignature(pin, "Pay 100", 4);
    check("GetSignature", sig.length, 128);
    dev.VerifySignature(4, "Pay 100", sig);
    check("VerifySignature, three arguments", dev.ErrNo, 0);
    dev.VerifySignature(4, "Pay 900", sig);
    check("VerifySignature of other data", dev.ErrNo, 65);
    var pem = dev.GetPublicKey();
    check("GetPublicKey without arguments", dev.ErrNo == 0 && pem.indexOf("PUBLIC KEY") >= 0, true);
    dev.VerifySignature(4, "Pay 100", sig, pem);
    check("VerifySignature with the PEM", dev.ErrNo, 0);
    var encrypted = dev.RSAEncrypt(1, "Pay 100", "", pem);
    check("RSADecrypt", dev.RSADecrypt(2, encrypted, pin), "Pay 100");

    // Conversions with their defaults.
    check("ConvStringToHEXString", dev.ConvStringToHEXString("AB", 2), "41 42");
    check("ConvHEXStringToDelimiteredString", dev.ConvHEXStringToDelimiteredString("41 42", 2), "65.66");
    check("named argument", dev.ConvStringToDelimiteredString("AB", 2, "-"), "65-66");

    // UserPWD is shared by the objects of the process.
    var other = new ActiveXObject("Kestrin.clsLocalDevice");
    dev.UserPWD = "secret \u0631\u0645\u0632";
    check("UserPWD through another object", other.UserPWD, "secret \u0631\u0645\u0632");
    check("registry shared", other.SelectedSerial, "10.27.44.61");

    // Finalize through one object ends the device list for all.
    other.Finalize();
    dev.GetDeviceCount();
    check("after Finalize", dev.ErrNo, 132);
} catch (e) {
    failed++;
    WScript.Echo("FAIL: script error: " + (e.description || e.message || e));
}

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed ? 1 : 0);
